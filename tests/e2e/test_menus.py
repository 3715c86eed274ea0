"""The menu stage in a real terminal: korva run over the sample board, then
the converted Telegard menus read back record by record."""

import os
import re
import shutil
import sys

from harness import board_sums, korva_names, SOURCE, Terminal, answer_setup, finish_pass, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import menus  # noqa: E402
from sampleboard.layouts import get  # noqa: E402
from sampleboard.renegade_base import SCHEME_COLOURS  # noqa: E402
from sampleboard.telegard_layouts import MenuCommand as C, MenuHeader as H  # noqa: E402

# The command codes of the sample menus and what Telegard calls them.
TELEGARD_CODES = {
    "FS": "FF", "FB": "FG", "FF": "FK", "OB": "OA", "OF": "OE", "ON": "OL", "OL": "OX",
    "OG": "  ", "OE": "  ", "!D": "QD", "!P": "QO", "!U": "QU", "$D": "TD",
    "*R": "*C", "*Z": "*H", "*N": "*I", "*B": "*M", "*L": "*O", "*P": "*S", "*C": "*X",
    "*6": "*3", "*7": "*4", "*8": "*6", "*4": "*7", "*5": "*8", "*3": "  ",
}
OP_OPTIONS = {"1": "3", "10": "1", "7": "2", "21": "", "29": "55"}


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
    assert (len(data) - H.SIZE) % C.SIZE == 0, (name, len(data))
    commands = [data[at:at + C.SIZE] for at in range(H.SIZE, len(data), C.SIZE)]
    return data[:H.SIZE], commands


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
        assert get(header, H.HEADER_TEXT4) == h["help"], name
        assert get(header, H.HEADER_TEXT5) == h["long_help"], name
        assert get(header, H.HEADER_TEXT7) == h["acs"], name
        assert get(header, H.HEADER_TEXT8) == h["password"], name
        assert get(header, H.HEADER_TEXT9) == h["fallback"], name
        assert get(header, H.HEADER_NUMBER1) == int(h["forced_help"]), name
        assert get(header, H.HEADER_NUMBER2) == int(h["columns"]), name
        for field, line in ((H.HEADER_COLOUR1, "colour1"), (H.HEADER_COLOUR2, "colour2"),
                            (H.HEADER_COLOUR3, "colour3")):
            assert get(header, field) == SCHEME_COLOURS[int(h[line])], (name, line)
        for record, lines in zip(commands, menu["commands"]):
            keys, renegade_code, options = lines[2], lines[4], lines[5]
            assert get(record, C.COMMAND_TEXT3) == ("TITLE" if keys == "GTITLE" else keys), \
                (name, keys)
            assert get(record, C.COMMAND_TEXT4) == lines[3], (name, keys)
            want_code = TELEGARD_CODES.get(renegade_code, renegade_code)
            code = get(record, C.COMMAND_CODE)
            assert code == want_code, (name, keys, code)
            got_options = get(record, C.COMMAND_OPTIONS)
            if renegade_code == "OP":
                assert got_options == OP_OPTIONS[options], (name, keys, got_options)
            elif "^" not in options and "%" not in options:
                assert got_options == options, (name, keys)
            flag = {"H": 2, "U": 1}.get(lines[6][-1:], 0)
            letter_flag = get(record, C.COMMAND_LETTER_FLAG)
            assert letter_flag == flag, (name, keys, letter_flag)

    header, commands = read_menu(board, "MAIN.MNU")
    c3, c4, c5, c1 = (colour_code(d) for d in (3, 4, 5, 1))
    assert get(header, H.HEADER_TEXT1) == c5 + "~SA " + c3 + "Main Menu"  # %BN is ~SA
    assert get(header, H.HEADER_TEXT2) == c1 + "Welcome back, " + c3 + "~UF" + c1 + "!"
    assert get(header, H.HEADER_TEXT6).startswith(c4 + "[" + c3 + "~CT" + c4 + " left] ")
    assert (get(header, H.HEADER_FLAGS), get(header, H.HEADER_NO_FIVE)) == (1 | 32, 1)  # C and T
    assert get(commands[1], C.COMMAND_TEXT1) == \
        c4 + "(" + c3 + "M" + c4 + ")" + c1 + "essage Section"
    assert get(commands[1], C.COMMAND_TEXT2) == "Messages"

    def flags(name):
        header = read_menu(board, name)[0]
        return get(header, H.HEADER_FLAGS), get(header, H.HEADER_NO_FIVE)

    shown = {name: flags(name) for name in ("MSGS.MNU", "FILES.MNU", "SYSOP.MNU")}
    assert shown == {"MSGS.MNU": (8, 0), "FILES.MNU": (2, 1), "SYSOP.MNU": (16, 1)}, shown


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
