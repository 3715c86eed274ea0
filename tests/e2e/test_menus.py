"""The menu stage in a real terminal: korva run over the sample board, then
the converted Telegard menus read back record by record."""

import os
import re
import shutil
import sys

from harness import board_sums, korva_names, SOURCE, Terminal, answer_setup, finish_pass, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import menus  # noqa: E402
from sampleboard.renegade_base import SCHEME_COLOURS  # noqa: E402

HEADER_SIZE, COMMAND_SIZE = 575, 234

# The command codes of the sample menus and what Telegard calls them.
TELEGARD_CODES = {
    "FS": "FF", "FB": "FG", "FF": "FK", "OB": "OA", "OF": "OE", "ON": "OL", "OL": "OX",
    "OG": "  ", "OE": "  ", "!D": "QD", "!P": "QO", "!U": "QU", "$D": "TD",
    "*R": "*C", "*Z": "*H", "*N": "*I", "*B": "*M", "*L": "*O", "*P": "*S", "*C": "*X",
    "*6": "*3", "*7": "*4", "*8": "*6", "*4": "*7", "*5": "*8", "*3": "  ",
}
OP_OPTIONS = {"1": "3", "10": "1", "7": "2", "21": "", "29": "55"}


def text(record, offset):
    return record[offset + 1:offset + 1 + record[offset]].decode("cp437")


def colour_code(digit):
    return "`%02X" % SCHEME_COLOURS[digit]


def convert(board):
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "1")
        code = finish_pass(term, "1")  # JAM for every message area
        return code, term.text()


def read_menu(board, name):
    with open(board.host(board.telegard_menus + name), "rb") as f:
        data = f.read()
    assert (len(data) - HEADER_SIZE) % COMMAND_SIZE == 0, (name, len(data))
    commands = [data[at:at + COMMAND_SIZE] for at in range(HEADER_SIZE, len(data), COMMAND_SIZE)]
    return data[:HEADER_SIZE], commands


def test_sample_board_menus_convert():
    board = make_board()
    code, screen = convert(board)
    assert code == 0, screen

    found = sorted(os.listdir(board.host(board.telegard_menus)))
    assert found == sorted(name for name, _, _ in menus.MENUS), found  # MENUS.TXT passed by

    for name, menu, _ in menus.MENUS:
        header, commands = read_menu(board, name)
        assert len(commands) == len(menu["commands"]), (name, len(commands))
        h = dict(zip(menus.HEADER_FIELDS, menu["header"]))
        assert text(header, 303) == h["help"] and text(header, 316) == h["long_help"], name
        assert text(header, 450) == h["acs"] and text(header, 491) == h["password"], name
        assert text(header, 507) == h["fallback"], name
        assert header[516] == int(h["forced_help"]) and header[517] == int(h["columns"]), name
        for offset, field in ((518, "colour1"), (519, "colour2"), (520, "colour3")):
            assert header[offset] == SCHEME_COLOURS[int(h[field])], (name, field)
        for record, lines in zip(commands, menu["commands"]):
            keys, renegade_code, options = lines[2], lines[4], lines[5]
            assert text(record, 123) == ("TITLE" if keys == "GTITLE" else keys), (name, keys)
            assert text(record, 138) == lines[3], (name, keys)
            want_code = TELEGARD_CODES.get(renegade_code, renegade_code)
            assert text(record, 179) == want_code, (name, keys, text(record, 179))
            if renegade_code == "OP":
                assert text(record, 182) == OP_OPTIONS[options], (name, keys, text(record, 182))
            elif "^" not in options and "%" not in options:
                assert text(record, 182) == options, (name, keys)
            flag = {"H": 2, "U": 1}.get(lines[6][-1:], 0)
            assert record[233] == flag, (name, keys, record[233])

    header, commands = read_menu(board, "MAIN.MNU")
    c3, c4, c5, c1 = (colour_code(d) for d in (3, 4, 5, 1))
    assert text(header, 0) == c5 + "~SA " + c3 + "Main Menu"  # %BN is ~SA
    assert text(header, 101) == c1 + "Welcome back, " + c3 + "~UF" + c1 + "!"
    assert text(header, 329).startswith(c4 + "[" + c3 + "~CT" + c4 + " left] ")
    assert (header[524], header[525]) == (1 | 32, 1)  # C and T
    assert text(commands[1], 0) == c4 + "(" + c3 + "M" + c4 + ")" + c1 + "essage Section"
    assert text(commands[1], 71) == "Messages"

    flags = {name: tuple(read_menu(board, name)[0][524:526]) for name in
             ("MSGS.MNU", "FILES.MNU", "SYSOP.MNU")}
    assert flags == {"MSGS.MNU": (8, 0), "FILES.MNU": (2, 1), "SYSOP.MNU": (16, 1)}, flags


def test_bad_number_line_stops_with_runtime_error():
    board = make_board()
    lines = menus.header("New user menu", "Prompt: ")
    lines[10] = "four"  # the number of columns
    board.write(board.renegade_menus + "NEWUSER.MNU",
                b"".join(line.encode("cp437") + b"\r\n" for line in lines))
    before = board_sums(board)
    code, screen = convert(board)
    assert code == 106, screen
    assert "Runtime error 106 at " in screen, screen
    # Found before anything is written, as --check finds it: no file of
    # either installation has changed, and nothing of the run is left.
    assert "UNUSABLE C:\\RG\\MENUS\\NEWUSER.MNU" in screen, screen
    assert board_sums(board) == before
    assert korva_names(board) == []


def test_case_twins_convert_the_one_found_first():
    """MAIN.MNU and main.mnu (here a copy of FILES.MNU) both name Telegard's
    MAIN.MNU: the one the directory search finds first is converted, whole,
    and the other is named on the last screen as a warning."""
    board = make_board()
    renegade = board.host(board.renegade_menus)
    shutil.copy(os.path.join(renegade, "FILES.MNU"), os.path.join(renegade, "main.mnu"))
    code, screen = convert(board)
    assert code == 0, screen
    twin = re.search(r"  (\S+): not converted, its name differs only in case from (\S+),", screen)
    assert twin and {twin.group(1), twin.group(2)} == {"MAIN.MNU", "main.mnu"}, screen
    assert re.search(r"The run finished with \d+ warnings", screen), screen
    found = [name for name in os.listdir(board.host(board.telegard_menus))
             if name.upper() == "MAIN.MNU"]
    assert found == [twin.group(2)], found
    source = {"MAIN.MNU": "MAIN.MNU", "main.mnu": "FILES.MNU"}[twin.group(2)]
    _, commands = read_menu(board, found[0])
    assert len(commands) == len(dict((n, m) for n, m, _ in menus.MENUS)[source]["commands"])


if __name__ == "__main__":
    run_tests(globals())
