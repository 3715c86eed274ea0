"""A run stopped with Ctrl-Z in its message stage holds no other program up:
a BBS that opens one of the Telegard message bases meanwhile reads it at
once, and the run, brought back with fg, goes on to its end. Ctrl-Z and the
signals that end a run wait, in the commit, for the commit to end: the
installation is never left half converted by them."""

import glob
import os
import re
import shlex
import shutil
import signal
import subprocess
import time

from harness import Terminal, board_sums, korva_names, make_board, program, run_tests
from test_all_or_nothing import copy_of

NOW = "1995-05-09 06:13:20"
ANSWERS = ["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG", "--messages", "jam"]


def staged_bases(board):
    return glob.glob(os.path.join(board.drive, "TG", "MSGS", ".korva-new-*"))


def process_state(pid):
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0]


def korva_pid(board, name="korva"):
    """The korva run on the board (its environment names the board's drive)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                if f.read().strip() != name:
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


# Each swap of the commit waits this long (korva_faults): a commit of the
# sample board's 45 files lasts about two seconds.
SLOW_COMMIT = {"KORVA_SWAP_DELAY_MS": "40"}


def unfinished_journals(board):
    return [j for j in glob.glob(os.path.join(board.drive, "TG", "KORVA-*", "JOURNAL"))
            if not os.path.exists(os.path.join(os.path.dirname(j), "DONE"))]


def wait_for_the_commit(board, process=None, timeout=120):
    """Waits until the run's commit has begun: its journal whole, no DONE."""
    deadline = time.time() + timeout
    while not unfinished_journals(board):
        assert time.time() < deadline, "the run never reached its commit"
        assert process is None or process.poll() is None, "the run ended before its commit"
        time.sleep(0.002)


def unattended(board, name="korva", env=None):
    version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
    return subprocess.Popen(
        [program(name), *ANSWERS, "--renegade-version", version], stdin=subprocess.DEVNULL,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True,
        env={**os.environ, "KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW, **(env or {})})


def finished_sums(template):
    """The board's checksums once a run that nothing stopped converted it."""
    board = copy_of(template)
    process = unattended(board)
    _, err = process.communicate(timeout=120)
    assert process.returncode == 0, err
    sums = board_sums(board)
    shutil.rmtree(board.out, ignore_errors=True)
    return sums


def test_signals_in_the_commit_wait_for_its_end():
    """(what, the signal sent while the commit puts the files in place, the
    exit code, the words on standard error). The commit is finished first;
    then Ctrl-C lets the run end as usual, and every other signal ends it
    with its exit code, naming it."""
    template = make_board()
    after = finished_sums(template)
    rows = [
        ("Ctrl-C", signal.SIGINT, 0, None),
        ("SIGTERM", signal.SIGTERM, 143, "SIGTERM came while the commit put the files in place: "
         "it was finished, and the run ended there"),
        ("kill -HUP", signal.SIGHUP, 129, "SIGHUP came while the commit"),
        ("SIGQUIT", signal.SIGQUIT, 131, "SIGQUIT came while the commit"),
    ]
    failures = []
    for what, sig, code, words in rows:
        board = copy_of(template)
        process = unattended(board, "korva_faults", SLOW_COMMIT)
        wait_for_the_commit(board, process)
        process.send_signal(sig)
        out, err = process.communicate(timeout=120)
        if process.returncode != code:
            failures.append("%s: exit code %d, not %d (%s)" % (what, process.returncode, code, err))
        if words and words not in err:
            failures.append("%s: standard error is %r" % (what, err))
        if sig == signal.SIGINT and "Ctrl-C came while the commit put the files in place: it " \
                                    "was finished." not in out:
            failures.append("%s: standard output is %r" % (what, out[-300:]))
        if board_sums(board) != after:
            failures.append("%s: the tree is not the finished run's" % what)
        if unfinished_journals(board) or korva_names(board):
            failures.append("%s: the commit was left part way" % what)
        shutil.rmtree(board.out, ignore_errors=True)
    assert not failures, "\n".join(failures)


# Runs killed (kill -9) once their commit has finished: (what, the options
# of the run and of the one before it, the korva_faults environment that
# makes the point last, the files whose coming marks it). What is left of
# korva's own is the commit folder's and .korva-old- files alone, the tree
# is the finished run's, and the next run removes them and ends 0.
KILLED_AFTER_THE_COMMIT = [
    ("kill -9 while the old files of a --no-backup rerun go", ["--no-backup"],
     {"KORVA_REMOVE_DELAY_MS": "50"}, os.path.join("TG", ".korva-commit-*", "DONE")),
]


def test_a_run_killed_after_its_commit_leaves_what_the_next_run_removes():
    template = make_board()
    failures = []
    for what, options, env, marker in KILLED_AFTER_THE_COMMIT:
        board = copy_of(template)
        version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
        base = {**os.environ, "KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW}

        def start(name, extra_env):
            return subprocess.Popen(
                [program(name), *ANSWERS, "--renegade-version", version, *options],
                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                text=True, start_new_session=True, env={**base, **extra_env})

        # The run before puts the files in place: the old files of this one.
        process = start("korva", {})
        _, err = process.communicate(timeout=120)
        assert process.returncode == 0, err
        after = board_sums(board)
        process = start("korva_faults", env)
        deadline = time.time() + 120
        while not glob.glob(os.path.join(board.drive, marker)):
            if process.poll() is not None or time.time() > deadline:
                failures.append("%s: the run never reached the point (%s)" % (
                    what, process.communicate()[1][-300:]))
                break
            time.sleep(0.002)
        process.send_signal(signal.SIGKILL)
        process.communicate(timeout=60)
        if board_sums(board) != after:
            failures.append("%s: the tree is not the finished run's" % what)
        left = korva_names(board)
        if not left:
            failures.append("%s: killed too late, nothing was left" % what)
        for path in left:
            part = os.path.relpath(path, board.drive).split(os.sep)
            if not any(p.startswith((".korva-commit-", ".korva-old-")) for p in part):
                failures.append("%s: left %s" % (what, path))
        process = start("korva", {})
        out, err = process.communicate(timeout=120)
        if process.returncode != 0:
            failures.append("%s: the next run ended %d (%s)" % (what, process.returncode, err))
        if "Removed the old files of an earlier run" not in out:
            failures.append("%s: the next run did not say so: %r" % (what, out[-300:]))
        if korva_names(board) or board_sums(board) != after:
            failures.append("%s: after the next run, %s" % (what, korva_names(board)[:3]))
        shutil.rmtree(board.out, ignore_errors=True)
    assert not failures, "\n".join(failures)


def test_ctrl_z_in_the_commit_stops_the_run_when_the_commit_ends():
    template = make_board()
    after = finished_sums(template)

    board = copy_of(template)
    version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
    env = {"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW, **SLOW_COMMIT}
    line = " ".join(shlex.quote(a) for a in [program("korva_faults"), *ANSWERS,
                                             "--renegade-version", version])
    # A shell without line editing, so that the modes seen while the run is
    # stopped are the ones it gave back.
    with Terminal("/bin/bash", args=["--norc", "--noprofile", "--noediting", "-i"],
                  env={**env, "PS1": "$ "}) as term:
        term.wait_for(r"(?m)^\$")
        term.send(line + "\n")
        wait_for_the_commit(board)
        term.send_key("C-z")
        pid = korva_pid(board, "korva_faults")
        assert pid is not None
        # Not stopped while the commit goes on: once it has ended.
        deadline = time.time() + 60
        while process_state(pid) != "T":
            assert time.time() < deadline, "the run never stopped:\n" + term.text()
            time.sleep(0.002)
        assert not unfinished_journals(board), "stopped in the commit"
        term.wait_for("Stopped", timeout=10)
        modes = term.stty()
        assert " icanon" in modes and " echo" in modes, modes  # the terminal given back
        assert board_sums(board) == after
        term.send("fg; echo EXIT=$?\n")
        screen = term.wait_for(r"EXIT=\d+", timeout=60)
        assert int(re.search(r"EXIT=(\d+)", screen).group(1)) == 0, screen
    assert board_sums(board) == after
    assert not korva_names(board)
    shutil.rmtree(board.out, ignore_errors=True)


def test_ctrl_z_in_restore_stops_it_once_the_files_are_back():
    """korva --restore from an interactive shell, Ctrl-Z while it puts the
    files back (on a slow disk): it stops only once every file is back, and
    fg brings it to its end, exit 0."""
    template = make_board()
    before = board_sums(template)
    board = copy_of(template)
    version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
    done = subprocess.run([program("korva"), *ANSWERS, "--renegade-version", version],
                          capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=300,
                          env={**os.environ, "KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW})
    assert done.returncode == 0, done.stderr
    folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
    env = {"KORVA_DRIVE_C": board.drive, "KORVA_SWAP_DELAY_MS": "60"}
    with Terminal("/bin/bash", args=["--norc", "--noprofile", "--noediting", "-i"],
                  env={**env, "PS1": "$ "}) as term:
        term.wait_for(r"(?m)^\$")
        term.send(shlex.quote(program("korva_faults")) + " --restore " + shlex.quote(folder) +
                  "\n")
        deadline = time.time() + 30
        pid = None
        while pid is None and time.time() < deadline:
            pid = korva_pid(board, "korva_faults")
            time.sleep(0.005)
        assert pid is not None, term.text()
        time.sleep(0.3)
        term.send_key("C-z")
        deadline = time.time() + 60
        while process_state(pid) != "T":
            assert time.time() < deadline, "--restore never stopped:\n" + term.text()
            time.sleep(0.002)
        term.wait_for("Stopped", timeout=10)
        assert os.path.exists(os.path.join(folder, "JOURNAL.UNDONE")), "stopped part way"
        assert board_sums(board) == before
        term.send("fg; echo EXIT=$?\n")
        screen = term.wait_for(r"EXIT=\d+", timeout=60)
        assert int(re.search(r"EXIT=(\d+)", screen).group(1)) == 0, screen
    assert board_sums(board) == before
    shutil.rmtree(board.out, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
