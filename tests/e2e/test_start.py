"""korva's start in a real terminal: banner, confirmation, terminal restored;
and the scripts that build and start it, which first check what they need."""

import os
import shutil
import subprocess
import tempfile

from harness import BUILD, SOURCE, Terminal, row_colours, run_tests

BLUE_ON_BLUE_TITLE = 94  # light blue foreground (PC colour 9)


def test_banner_rows_and_colours():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        rows = term.rows()
        assert rows[0] == "\u2584" * 80
        assert rows[1].startswith("\u2588 KORVA - Renegade -> Telegard v3.0+ Conversion Utility")
        assert rows[1].endswith("\u2588") and len(rows[1]) == 80
        assert rows[2][0] == "\u2593" and rows[2][-1] == "\u2588" and len(rows[2]) == 80
        assert rows[3][0] == "\u2592" and rows[3][-1] == "\u2588"
        assert "Help and support: man korva," in rows[3]  # what the install puts in place
        assert rows[4] == "\u2580" * 80
        assert rows[5].strip() == ""
        assert rows[6].startswith("!WARNING! This utility will OVERWITE")
        colours = term.colours()
        top = row_colours(colours, 1)
        assert top[0][1]["fg"] == 94 and top[78][1]["fg"] == 94 and top[79][1]["fg"] == 34
        title = row_colours(colours, 2)
        assert title[0][1] == {"fg": 94, "bg": 44}
        assert title[2][1] == {"fg": 97, "bg": 44}  # the title in white on blue
        assert title[79][1]["fg"] == 90  # dark grey block in column 80
        bottom = row_colours(colours, 5)
        assert bottom[0][1]["fg"] == 34 and bottom[1][1]["fg"] == 90
        warning = row_colours(colours, 7)
        assert warning[0][1]["fg"] == 97 and warning[10][1]["fg"] == 37
        prompt = row_colours(colours, 11)
        assert prompt[0][1]["fg"] == 91  # light red
        term.send("N")
        assert term.wait_exit() == 0


def test_no_and_escape_abort_with_exit_code_zero():
    for key in ("n", "N", "\x1b"):
        with Terminal("korva") as term:
            term.wait_for("Proceed with conversion?")
            term.send("x")  # ignored: nothing changes
            before = term.text()
            if key == "\x1b":
                term.send_key("Escape")
            else:
                term.send(key)
            assert term.wait_exit() == 0
            screen = term.text()
            assert "Aborted." in screen
            assert before.count("Aborted.") == 0


def test_terminal_is_restored():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        _, _, visible = term.cursor()
        term.send("N")
        assert term.wait_exit() == 0
        modes = term.stty()
        assert " icanon" in modes and " echo" in modes, modes
        _, _, visible = term.cursor()
        assert visible


def test_ctrl_c_stops_with_the_report_and_restores_the_terminal():
    with Terminal("korva") as term:
        term.wait_for("Proceed with conversion?")
        term.send_key("C-c")
        assert term.wait_exit() == 255
        assert "Runtime error 255 at " in term.text()
        modes = term.stty()
        assert " icanon" in modes and " echo" in modes, modes


def test_small_terminal_is_refused():
    with Terminal("korva", width=70, height=20) as term:
        code = term.wait_exit()
        assert code != 0
        assert "needs a terminal of at least 80 x 25" in term.text()


def test_a_bad_setting_is_one_line_naming_it_before_anything_is_drawn():
    cases = [
        ("korva", "KORVA_THREADS", "abc", "give a number of threads from 1 to 9999"),
        ("korva", "KORVA_THREADS", "0", "give a number of threads"),
        ("korva", "KORVA_NOW", "garbage", 'give a date and time "YYYY-MM-DD HH:MM:SS"'),
        ("korva", "KORVA_SHARE", "maybe", "give 0 (no region locks"),
        ("korvamci", "KORVA_SHARE", "maybe", "give 0 (no region locks"),
    ]
    for name, variable, value, accepted in cases:
        with Terminal(name, args=["*.ANS"] if name == "korvamci" else [],
                      env={variable: value}) as term:
            assert term.wait_exit() == 2, term.text()
            # One line (wrapped by the terminal when long), and no banner or prompt.
            said = term.text().replace("\n", "").strip()
            assert said.startswith("%s: %s=%s: %s" % (name, variable, value, accepted)), said
            assert said.endswith(")") and "WARNING" not in said, said


def test_the_install_holds_what_the_banner_names():
    prefix = tempfile.mkdtemp(prefix="korva-install-")
    try:
        done = subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix],
                              capture_output=True, text=True, timeout=60)
        assert done.returncode == 0, done.stderr
        for path in ("bin/korva", "bin/korvamci", "share/man/man1/korva.1",
                     "share/man/man1/korvamci.1", "share/doc/korva/README.md",
                     "share/doc/korva/robustness.md", "share/doc/korva/performance.md"):
            assert os.path.isfile(os.path.join(prefix, path)), path
        # The installed korva's banner sends the sysop to its man page.
        with Terminal(os.path.join(prefix, "bin", "korva")) as term:
            screen = term.wait_for("Proceed with conversion?")
            assert "Help and support: man korva, and the README in share/doc/korva" in screen
            term.send("N")
            assert term.wait_exit() == 0
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


def path_without(*names, failing_gxx=False):
    """A PATH directory holding every program of this machine's but `names`;
    with `failing_gxx`, a g++ that finds no header (as without its -dev package)."""
    directory = tempfile.mkdtemp(prefix="korva-path-")
    for bin_dir in ("/usr/local/bin", "/usr/bin", "/bin"):
        if not os.path.isdir(bin_dir):
            continue
        for name in os.listdir(bin_dir):
            target = os.path.join(directory, name)
            if name in names or os.path.lexists(target):
                continue
            os.symlink(os.path.join(bin_dir, name), target)
    if failing_gxx:
        gxx = os.path.join(directory, "g++")
        os.remove(gxx)
        with open(gxx, "w") as f:
            f.write("#!/bin/sh\necho 'fatal error: no such header' >&2\nexit 1\n")
        os.chmod(gxx, 0o755)
    return directory


def test_the_scripts_say_the_one_apt_get_line_that_is_missing():
    cases = [
        ("sample", dict(names=("cmake",)), "apt-get install cmake"),
        ("test", dict(names=("cmake",)), "apt-get install cmake"),
        ("sample", dict(failing_gxx=True), "apt-get install libncurses-dev libvterm-dev"),
        ("test", dict(names=("tmux",), failing_gxx=True),
         "apt-get install tmux libncurses-dev libvterm-dev libgtest-dev libgmock-dev"),
    ]
    failures = []
    for script, missing, line in cases:
        directory = path_without(*missing.get("names", ()),
                                 failing_gxx=missing.get("failing_gxx", False))
        try:
            done = subprocess.run([os.path.join(SOURCE, "scripts", script)],
                                  env={**os.environ, "PATH": directory}, capture_output=True,
                                  text=True, timeout=60)
        finally:
            shutil.rmtree(directory, ignore_errors=True)
        if done.returncode != 1 or not done.stderr.rstrip().endswith(line) or done.stdout:
            failures.append("%s without %s: exit %d, %r %r" % (script, missing, done.returncode,
                                                              done.stdout, done.stderr))
    assert not failures, "\n".join(failures)


if __name__ == "__main__":
    run_tests(globals())
