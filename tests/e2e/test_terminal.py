"""korva on terminals that are not the plain 80 x 25 one: standard output
piped into tee (the screens on the controlling terminal, a plain log on
standard output), a terminal resized under a running program, and
NO_COLOR."""

import os

from harness import Terminal, make_board, program, row_colours, run_tests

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
    for env in ({"NO_COLOR": "1"}, {"TERM": "dumb"}):
        with Terminal("korva", env=env) as term:
            term.wait_for("Proceed with conversion?")
            assert term.rows() == coloured
            colours = term.colours()
            for row in range(1, 12):
                cells = row_colours(colours, row)
                assert all(c[1] == {"fg": None, "bg": None} for c in cells), (env, row)
            term.send("N")
            assert term.wait_exit() == 0


if __name__ == "__main__":
    run_tests(globals())
