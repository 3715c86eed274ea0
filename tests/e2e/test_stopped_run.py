"""A run stopped with Ctrl-Z in its message stage holds no other program up:
a BBS that opens one of the Telegard message bases meanwhile reads it at
once, and the run, brought back with fg, goes on to its end."""

import glob
import os
import re
import shlex
import subprocess
import time

from harness import Terminal, make_board, program, run_tests

NOW = "1995-05-09 06:13:20"
ANSWERS = ["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG", "--messages", "jam"]


def staged_bases(board):
    return glob.glob(os.path.join(board.drive, "TG", "MSGS", ".korva-new-*"))


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def korva_pid(board):
    """The korva run on the board (its environment names the board's drive)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if f.read().strip() != "korva":
                    continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("KORVA_DRIVE_C=" + board.drive).encode() in f.read().split(b"\0"):
                    return int(entry)
        except OSError:
            continue
    return None


def test_ctrl_z_in_the_message_stage_holds_no_other_program():
    board = make_board("--large", "--users", "50", "--file-areas", "1", "--menus", "2",
                       "--history-years", "1", "--message-areas", "4",
                       "--messages-per-area", "6000", "--long-every", "0")
    env = {"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW}
    version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
    args = [*ANSWERS, "--renegade-version", version]
    # A first run puts Telegard bases in place: the old bases of the next one.
    first = subprocess.run([program("korva"), *args, "--no-backup"], capture_output=True,
                           text=True, env={**os.environ, **env}, stdin=subprocess.DEVNULL,
                           timeout=300)
    assert first.returncode == 0, first.stderr
    msgs = os.path.join(board.drive, "TG", "MSGS")
    old_files = sorted(os.path.join(msgs, n) for n in os.listdir(msgs))
    assert any(f.endswith(".JHR") for f in old_files), old_files
    old_bytes = {}
    for path in old_files:
        with open(path, "rb") as f:
            old_bytes[path] = f.read()

    # korva from an interactive shell, as a sysop starts it, so that Ctrl-Z
    # stops it and fg brings it back.
    with Terminal("/bin/bash", args=["--norc", "--noprofile", "-i"], env=env) as term:
        term.send("PS1='$ '\n")
        term.wait_for(r"(?m)^\$\s*$")
        term.send(" ".join(shlex.quote(a) for a in [program("korva"), *args]) + "\n")
        deadline = time.time() + 120
        while not staged_bases(board) and time.time() < deadline:
            time.sleep(0.001)
        assert staged_bases(board), "the run never reached the message stage:\n" + term.text()
        term.send_key("C-z")
        term.wait_for(r"Stopped", timeout=10)
        pid = korva_pid(board)
        assert pid is not None and process_state(pid) == "T", term.text()
        # Still in the message stage: its staged bases are there.
        assert staged_bases(board), term.text()

        # Another program opens each file of the old bases for reading and
        # writing, as a BBS does, and reads it whole at once.
        started = time.time()
        for path in old_files:
            fd = os.open(path, os.O_RDWR)
            try:
                data = bytearray()
                while True:
                    chunk = os.read(fd, 1 << 20)
                    if not chunk:
                        break
                    data += chunk
            finally:
                os.close(fd)
            assert data == old_bytes[path], path
        took = time.time() - started
        print("  %d files (%d bytes) of the stopped run's old bases opened and read in %.3f s" %
              (len(old_files), sum(map(len, old_bytes.values())), took))
        assert took < 0.5, "opening and reading them took %.2f s" % took

        term.send("fg; echo EXIT=$?\n")
        screen = term.wait_for(r"EXIT=\d+", timeout=300)
        code = int(re.search(r"EXIT=(\d+)", screen).group(1))
        assert code == 0, screen
    assert not staged_bases(board)


if __name__ == "__main__":
    run_tests(globals())
