"""korva on terminals that are not the plain 80 x 25 one: standard output
piped into tee (the screens on the controlling terminal, a plain log on
standard output) or --log, a terminal resized under a running program,
NO_COLOR, a terminal that cannot move its cursor (TERM=dumb), a locale
that is not UTF-8, Ctrl-Z and fg, and the endings of signals and of a
terminal that is closed under the run."""

import os
import pty
import re
import select
import signal
import subprocess
import termios
import time

from harness import Terminal, make_board, program, row_colours, run_tests

ANSWERS = ["--renegade", "C:\\RG", "--telegard", "C:\\TG", "--renegade-version", "10-05"]

BANNER_TOP = "\u2584" * 80
WARNING = "!WARNING! This utility will OVERWITE"


def test_piped_output_is_a_plain_log_and_the_screens_stay_on_the_terminal():
    board = make_board()
    log = os.path.join(board.out, "log.txt")
    line = ("set -o pipefail; %s --yes --messages jam --no-backup --renegade-version 10-05 "
            "| tee %s >/dev/null" % (program("korva"), log))
    with Terminal("/bin/bash", args=["-c", line], env={**board.env}) as term:
        code = term.wait_exit(timeout=60)
        assert code == 0, term.text()
        rows = term.rows()
        assert rows[0] == BANNER_TOP  # the screens were drawn on the terminal
    text = open(log, encoding="utf-8").read()
    assert "\x1b" not in text
    lines = text.split("\n")
    assert lines[0] == BANNER_TOP and lines[6].startswith(WARNING), lines[:8]
    # Each stage's screen as it stood when the next one cleared it, then the
    # summary.
    for screen in ("Processing: Converting message areas", "Processing: Converting menu files",
                   "*DONE*", "Read-back: everything written reads back as it should."):
        assert screen in text, screen
    assert text.count(BANNER_TOP) == 1


def test_a_log_reader_that_goes_away_does_not_stop_the_run():
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    line = ("set -o pipefail; %s --yes --messages jam --no-backup --report %s "
            "| head -n 1 >/dev/null" % (program("korva"), report))
    with Terminal("/bin/bash", args=["-c", line], env={**board.env}) as term:
        assert term.wait_exit(timeout=60) == 0, term.text()
        modes = term.stty()
        assert " icanon" in modes and " echo" in modes
    with open(report) as f:
        assert f.read().rstrip("\n").split("\n")[-1] == "The run finished: every stage ran."


def test_a_resize_redraws_the_screen():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        term.resize(60, 20)
        term.wait_for("The screen needs 80 x 25; this terminal is 60 x 20.")
        assert "Proceed" not in term.text()
        term.resize(80, 25)
        term.wait_for("Proceed with conversion?")
        rows = term.rows()
        assert rows[0] == BANNER_TOP and rows[6].startswith(WARNING), rows
        assert "needs 80 x 25" not in term.text()
        term.send("N")
        assert term.wait_exit() == 0
        assert "Aborted." in term.text()


def test_no_color_keeps_the_layout_without_colours():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        coloured = term.rows()
        term.send("N")
        term.wait_exit()
    for env in ({"NO_COLOR": "1"}, {"TERM": "vt100"}):  # vt100: a terminal without colours
        with Terminal("korva", env=env) as term:
            term.wait_for("Proceed with conversion?")
            assert term.rows() == coloured
            colours = term.colours()
            for row in range(1, 12):
                cells = row_colours(colours, row)
                assert all(c[1] == {"fg": None, "bg": None} for c in cells), (env, row)
            term.send("N")
            assert term.wait_exit() == 0


def test_log_file_keeps_the_log_and_the_screens_stay_whole():
    board = make_board()
    log = os.path.join(board.out, "korva.log")
    with Terminal("korva", args=["--log", log, *ANSWERS], env={**board.env}) as term:
        term.wait_for("Proceed with conversion?")
        term.send("Y")
        term.wait_for("Choose:", timeout=30)  # the message-area prompt is on the screen
        assert term.rows()[0] == BANNER_TOP
        term.send("1")
        assert term.wait_exit(timeout=60) == 0, term.text()
    text = open(log, encoding="utf-8").read()
    assert "\x1b" not in text and text.split("\n")[0] == BANNER_TOP
    assert "Processing: Converting message areas" in text and "*DONE*" in text


def test_keys_wait_while_the_screen_is_too_small():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        term.resize(60, 20)
        term.wait_for("The screen needs 80 x 25; this terminal is 60 x 20.")
        term.send("N")  # typed blind: it waits
        time.sleep(1.0)
        assert term.exited() is None, term.text()
        assert "Aborted." not in term.text()
        term.resize(80, 25)
        # Shown again, the screen takes the key that waited.
        assert term.wait_exit() == 0
        assert "Aborted." in term.text()
        assert term.rows()[0] == BANNER_TOP


def test_ctrl_z_gives_the_terminal_back_and_fg_draws_the_screen_again():
    # A shell of its own without line editing, so that the modes seen after
    # fg are korva's.
    with Terminal("/bin/bash", args=["--norc", "--noprofile", "--noediting", "-i"],
                  env={"PS1": "$ "}) as term:
        term.wait_for(r"(?m)^\$")
        term.send(program("korva") + "\r")
        term.wait_for("Proceed with conversion?")
        term.send_key("C-z")
        term.wait_for("Stopped")
        modes = term.stty()
        assert " icanon" in modes and " echo" in modes, modes  # cooked while stopped
        assert term.cursor()[2], "the cursor is hidden while korva is stopped"
        term.send("clear\r")  # the shell's own screen, which fg must draw over
        time.sleep(0.5)
        term.send("fg\r")
        term.wait_for("Proceed with conversion?")
        time.sleep(0.5)
        rows = term.rows()
        assert rows[0] == BANNER_TOP and rows[6].startswith(WARNING), rows
        modes = term.stty()
        assert " -icanon" in modes and " -echo" in modes and " -icrnl" in modes, modes  # raw
        term.send("N")  # one key, no Enter
        term.wait_for("Aborted.")
        term.wait_for(r"(?m)^\$\s*\Z")
        term.send("exit\r")


def read_until(fd, pattern, timeout=20.0):
    """Reads a pty's master until the bytes hold `pattern`; returns all read."""
    data = b""
    deadline = time.time() + timeout
    while pattern not in data:
        left = deadline - time.time()
        assert left > 0, "never saw %r in %r" % (pattern, data[-400:])
        ready, _, _ = select.select([fd], [], [], left)
        if ready:
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break
            if not chunk:
                break
            data += chunk
    return data


def spawn_on_pty(args, env, term="xterm-256color", controlling=True):
    """korva on a pseudo-terminal of 80 x 25: with `controlling` it is its
    controlling terminal (closing it sends SIGHUP); without, it is only the
    standard input and output (closing it makes them fail with EIO)."""
    import fcntl
    import struct
    import termios
    master, slave = pty.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))

    def child():
        os.setsid()
        if controlling:
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    process = subprocess.Popen([program("korva"), *args], stdin=slave, stdout=slave,
                               stderr=subprocess.PIPE, preexec_fn=child,
                               env={**os.environ, "LC_ALL": "C.UTF-8", **env, "TERM": term})
    os.close(slave)
    return process, master


def test_a_dumb_terminal_gets_the_plain_screens_with_the_prompts():
    board = make_board()
    process, master = spawn_on_pty(["--messages", "jam", "--no-backup"], board.env, term="dumb")
    try:
        seen = read_until(master, b"Proceed with conversion? [Yes]: ")
        os.write(master, b"Y")
        seen += read_until(master, b"Renegade path: C:\\RG\\")
        os.write(master, b"\r")
        seen += read_until(master, b"Telegard path: C:\\TG\\")
        os.write(master, b"\r")
        seen += read_until(master, b"Selection? [10-31]: ")
        os.write(master, b"\r")
        seen += read_until(master, b"everything written reads back", timeout=60)
        assert process.wait(timeout=60) == 0, process.stderr.read()
    finally:
        os.close(master)
    text = seen.decode("utf-8")
    assert "\x1b" not in text, repr(text[:300])  # no cursor addressing, no clearing
    lines = text.replace("\r\n", "\n").split("\n")
    assert lines[0] == BANNER_TOP and lines[6].startswith(WARNING), lines[:8]
    # Each prompt once, with its answer after it on the same line.
    assert text.count("Proceed with conversion? [Yes]:") == 1
    assert re.search(r"Selection\? \[10-31\]: 10-31", text), text
    assert "Processing: Converting message areas" in text and "*DONE*" in text


def test_a_terminal_type_terminfo_does_not_know_gets_the_plain_screens_too():
    process, master = spawn_on_pty([], {}, term="no-such-terminal")
    try:
        seen = read_until(master, b"Proceed with conversion? [Yes]: ")
        os.write(master, b"N")
        seen += read_until(master, b"Aborted.")
        assert process.wait(timeout=30) == 0
    finally:
        os.close(master)
    assert b"\x1b" not in seen, seen[:300]
    err = process.stderr.read().decode()
    assert "the terminal type 'no-such-terminal' is not in the terminfo database" in err, err


def test_outside_utf8_the_pc_characters_are_ascii():
    with Terminal("korva", env={"LC_ALL": "C"}) as term:
        term.wait_for("Proceed with conversion?")
        rows = term.rows()
        assert rows[0] == "_" * 80, rows[0]
        assert rows[1].startswith("# KORVA - Renegade") and rows[1].endswith("#"), rows[1]
        assert rows[4] == "-" * 80, rows[4]
        assert all(ord(c) < 128 for c in term.text())
        term.send("N")
        assert term.wait_exit() == 0


def korva_child(pane_pid):
    with open("/proc/%d/task/%d/children" % (pane_pid, pane_pid)) as f:
        return int(f.read().split()[0])


def test_ctrl_backslash_and_kill_hup_give_the_terminal_back():
    """(what, how it is sent, the exit code): the run stops with its run-time
    error on the screen, and the terminal it was started on is as it was."""
    def kill_hup(term):
        pane = subprocess.run([*term.tmux, "display-message", "-t", term.session, "-p",
                               "#{pane_pid}"], capture_output=True, text=True).stdout
        os.kill(korva_child(int(pane)), signal.SIGHUP)

    for what, send, code in [("Ctrl-\\", lambda term: term.send_key("C-\\"), 131),
                             ("kill -HUP", kill_hup, 129)]:
        with Terminal("korva") as term:
            term.wait_for("Proceed with conversion?")
            send(term)
            assert term.wait_exit() == code, what + "\n" + term.text()
            assert "Runtime error %d at " % code in term.text(), what + "\n" + term.text()
            modes = term.stty()
            assert " icanon" in modes and " echo" in modes, (what, modes)
            assert term.cursor()[2], what + ": the cursor is hidden"


def test_signals_and_a_closed_terminal_end_the_run_with_their_codes():
    """(what, how the run is ended, on a controlling terminal or not, when, exit
    code, the word on standard error and in the report's last line). Ctrl-C
    keeps the run-time error 255 (test_endings)."""
    def sending(sig):
        return lambda process, master: process.send_signal(sig)
    sigterm, sigquit, sighup = (sending(signal.SIGTERM), sending(signal.SIGQUIT),
                                sending(signal.SIGHUP))

    def close_terminal(process, master):
        os.close(master)

    at_confirmation = (b"Proceed with conversion?", [], "at the confirmation")
    # A board whose message stage takes a while; the screen is drawn all along.
    in_messages = (b"Converting message areas", ["--yes", "--messages", "jam"],
                   "in the message areas stage")
    cases = [
        ("SIGTERM", sigterm, True, at_confirmation, 143, "SIGTERM"),
        ("SIGTERM", sigterm, True, in_messages, 143, "SIGTERM"),
        ("SIGQUIT (Ctrl-\\)", sigquit, True, at_confirmation, 131, "SIGQUIT"),
        ("SIGQUIT (Ctrl-\\)", sigquit, True, in_messages, 131, "SIGQUIT"),
        ("kill -HUP, the terminal still open,", sighup, True, at_confirmation, 129, "SIGHUP"),
        ("kill -HUP, the terminal still open,", sighup, True, in_messages, 129, "SIGHUP"),
        ("the terminal closed (SIGHUP)", close_terminal, True, at_confirmation, 129, "SIGHUP"),
        ("the terminal closed (SIGHUP)", close_terminal, True, in_messages, 129, "SIGHUP"),
        ("the terminal gone under a key wait (EIO)", close_terminal, False, at_confirmation,
         129, "SIGHUP"),
        ("the terminal gone under its writes (EIO)", close_terminal, False, in_messages, 129,
         "SIGHUP"),
    ]
    failures = []
    for what, end, controlling, (shown, args, where), code, words in cases:
        what = "%s %s" % (what, where)
        board = make_board("--large", "--users", "300", "--file-areas", "2", "--files-per-area", "20",
                           "--message-areas", "4", "--messages-per-area", "60000", "--menus", "3") \
            if args else make_board()
        report = os.path.join(board.out, "report.txt")
        process, master = spawn_on_pty(["--report", report, *ANSWERS, *args], board.env,
                                       controlling=controlling)
        read_until(master, shown, timeout=60)
        end(process, master)
        try:
            returncode = process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            returncode = "no end"
        err = process.stderr.read().decode()
        if end is not close_terminal:
            # The terminal is still there: korva gave it back as it found it.
            modes = termios.tcgetattr(master)
            os.close(master)
            if not modes[3] & termios.ICANON or not modes[3] & termios.ECHO:
                failures.append("%s: the terminal was left raw" % what)
        if returncode != code:
            failures.append("%s: exit code %s, not %d (%s)" % (what, returncode, code, err))
        if words not in err:
            failures.append("%s: standard error is %r" % (what, err))
        last = open(report).read().rstrip("\n").split("\n")[-1] if os.path.exists(report) else ""
        if not re.fullmatch(r"The run stopped %s: Runtime error %d at .*\. .*%s.*"
                            % (where, code, words), last):
            failures.append("%s: the report ends %r" % (what, last))
        if os.path.exists(os.path.join(board.out, "core")):
            failures.append("%s: a core file" % what)
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    run_tests(globals())
