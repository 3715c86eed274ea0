"""korvamci --preview in a real 80 x 25 terminal: the converted screen
first, the original a key away, the next file, the end; colours through
terminfo, NO_COLOR followed, ASCII stand-ins outside a UTF-8 locale."""

import os
import shutil
import sys
import tempfile

from harness import SOURCE, Terminal, row_colours, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard.layouts import Scheme  # noqa: E402

SALE = b"|11Save 50% off today\r\n"
# Colour 1 of the scheme is yellow on blue.
WELCOME = b"^1Welcome\x1b[0m \xdb\xb0 %BN\r\n"


def board():
    path = tempfile.mkdtemp(prefix="korvamci-preview-")
    scheme = bytearray(Scheme.SIZE)
    scheme[Scheme.COLOURS.offset + 1] = 0x1E
    for name, content in (("SCHEME.DAT", bytes(scheme)), ("SALE.ASC", SALE),
                          ("WELCOME.ANS", WELCOME)):
        with open(os.path.join(path, name), "wb") as f:
            f.write(content)
    return path


def test_converted_first_original_a_key_away_then_the_next_file():
    path = board()
    try:
        before = {n: open(os.path.join(path, n), "rb").read() for n in os.listdir(path)}
        with Terminal("korvamci", ["--preview", "SALE.ASC", "WELCOME.ANS"], cwd=path) as term:
            term.wait_for("Telegard: SALE.ASC 1/2, differs at row 1 col 8")
            assert term.rows()[0].rstrip() == "Save 50~ off today", term.text()
            # Row 1 in light cyan, as |11 gives on both boards.
            assert row_colours(term.colours(), 1)[0][1]["fg"] == 96, term.colours()
            term.send_key("Tab")
            term.wait_for("Renegade: SALE.ASC 1/2")
            assert term.rows()[0].rstrip() == "Save 50% off today", term.text()
            term.send_key("Tab")
            term.wait_for("Telegard: SALE.ASC 1/2")
            term.send_key("Enter")
            term.wait_for("Telegard: WELCOME.ANS 2/2, looks the same")
            assert term.rows()[0].rstrip() == "Welcome █░ ~SA", term.text()
            cells = row_colours(term.colours(), 1)
            assert cells[0][0] == "W" and cells[0][1] == {"fg": 93, "bg": 44}, cells[:2]
            term.send("q")
            assert term.wait_exit() == 0
            assert "Telegard:" not in term.text()  # the screen is cleared at the end
        # Nothing was converted or written.
        assert {n: open(os.path.join(path, n), "rb").read() for n in os.listdir(path)} == before
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_no_colour_and_ascii_outside_utf8():
    path = board()
    try:
        env = {"NO_COLOR": "1", "LC_ALL": "C"}
        with Terminal("korvamci", ["--preview", "WELCOME.ANS"], cwd=path, env=env) as term:
            term.wait_for("Telegard: WELCOME.ANS 1/1")
            assert term.rows()[0].startswith("Welcome #"), term.text()
            assert all(c[1] == {"fg": None, "bg": None} for c in row_colours(term.colours(), 1))
            term.send_key("Escape")
            assert term.wait_exit() == 0
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_a_file_specification_that_matches_nothing():
    path = board()
    try:
        with Terminal("korvamci", ["--preview", "*.TXT"], cwd=path) as term:
            assert term.wait_exit() == 1
            assert "No display file matches *.TXT" in term.text(), term.text()
    finally:
        shutil.rmtree(path, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
