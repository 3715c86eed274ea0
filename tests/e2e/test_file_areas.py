"""The file areas of the sample board, converted by a whole run of korva in a
real terminal: FAREAS.DAT and every area's .FB and .FBE lists, for both
Renegade versions."""

import os
import shutil
import struct
import sys

from harness import SOURCE, Terminal, answer_setup, finish_pass, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import fileareas  # noqa: E402

# The sample's area names as Telegard shows them: the caret codes in the
# scheme's colours (^1 yellow, ^3 light cyan, ^4 white, ^5 light green,
# ^6 light red, ^7 light blue, ^8 light magenta), %BN as ~SA.
TELEGARD_NAMES = {
    "NEWUP": "`0AGeneral `0BUploads",
    "UTILS": "`0BUtilities `09for ~SA",
    "GAMES": "`0FGames `0C& Fun",
    "TEXTS": "`0EText Files",
    "EMPTY": "`0DEmpty Area",
}
ARCHIVERS = {"NEWUP": "ZIP", "UTILS": "ZIP", "GAMES": "ARJ", "TEXTS": "", "EMPTY": "ZIP"}


def text(data, offset):
    return data[offset + 1:offset + 1 + data[offset]].decode("cp437")


def records(path, size):
    with open(path, "rb") as f:
        data = f.read()
    assert len(data) % size == 0, path
    return [data[i:i + size] for i in range(0, len(data), size)]


def convert(board, version_key):
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, version_key)
        code = finish_pass(term)
        assert code == 0, term.text()


def chain(f, lines_per_file):
    """The .FBE records of a file, as lists of five slots."""
    lines = (f.extended + [""] * lines_per_file)[:lines_per_file]
    kept = []
    for line in lines:
        if not line:
            break
        kept.append(line[:45])
    slots = [kept[i:i + 5] for i in range(0, len(kept), 5)] or [[]]
    return [(s + [""] * 5)[:5] for s in slots]


def check_file_areas(board, lines_per_file):
    tg_lists = board.telegard_file_lists
    areas = records(board.host(board.telegard_data + "FAREAS.DAT"), 411)
    assert len(areas) == len(board.file_areas)
    for record, area in zip(areas, board.file_areas):
        assert text(record, 0) == TELEGARD_NAMES[area.file_name]
        assert text(record, 41) == area.file_name
        assert text(record, 59) == area.directory
        assert text(record, 100) == ARCHIVERS[area.file_name]
        list_directory = area.directory if area.own_directory else tg_lists
        assert text(record, 328) == list_directory

        base = list_directory + area.file_name
        entries = records(board.host(base + ".FB"), 145)
        descriptions = records(board.host(base + ".FBE"), 257)
        assert len(entries) == len(area.files), area.file_name
        if not area.own_directory:
            assert not os.path.exists(board.host(area.directory + area.file_name + ".FB"))

        number = 0
        for entry, f in zip(entries, area.files):
            assert text(entry, 0) == f.name
            assert text(entry, 13) == f.description
            size, uploaded, dated = struct.unpack_from("<Iii", entry, 63)
            assert size == f.size, f.name
            assert uploaded == dated == f.days * 86400 + 473385600, f.name
            flags = 12
            if f.flags & 1:
                flags &= ~4
            if f.flags & 2:
                flags |= 16
            if f.flags & 8:
                flags |= 32
            assert entry[79] == flags, f.name
            assert struct.unpack_from("<HH", entry, 80) == (f.downloads, f.points)
            assert text(entry, 84) == f.uploader
            first = struct.unpack_from("<i", entry, 59)[0]
            if f.group < 0:
                assert first == 0, f.name
                continue
            assert first == number, f.name
            expected = chain(f, lines_per_file)
            for k, slots in enumerate(expected):
                record = descriptions[number + k]
                assert text(record, 0) == f.name
                assert [text(record, 13 + 46 * s) for s in range(5)] == slots, f.name
                follows = number + k + 1 if k + 1 < len(expected) else -1
                assert struct.unpack_from("<i", record, 243)[0] == follows, f.name
            number += len(expected)
        assert len(descriptions) == number, area.file_name


def test_ten_line_descriptions():
    board = make_board()
    try:
        convert(board, "2")
        check_file_areas(board, 9)
        # The chains the sample was made to show.
        utils = board.host("C:\\RG\\FILES\\UTILS\\UTILS.FBE")
        lists = [[text(r, 13 + 46 * s) for s in range(5)] for r in records(utils, 257)]
        assert lists[0][0] == "JP Software's replacement for COMMAND.COM."
        assert lists[0][4] == "help system, swapping to XMS, EMS or"
        assert lists[1] == ["disk, and much more.", "Shareware: register with JP Software.",
                            "Requires DOS 3.0 or later.", "Uploaded by the author's distributor.",
                            ""]
        assert lists[2][:3] == ["Quarterdeck memory manager patch", "for version 7.0x to 7.5.", ""]
        assert lists[3][0] == "Sorted, coloured directory lists with size to"
    finally:
        shutil.rmtree(board.out, ignore_errors=True)


def test_five_line_descriptions():
    board = make_board()
    try:
        fileareas.write_extended(board, 4)
        convert(board, "1")
        check_file_areas(board, 4)
        newup = board.host("C:\\TG\\FILES\\NEWUP.FBE")
        lists = [[text(r, 13 + 46 * s) for s in range(5)] for r in records(newup, 257)]
        assert lists == [
            ["PKWARE's compression utilities:", "PKZIP, PKUNZIP, ZIP2EXE and",
             "PKZIPFIX, with the manual.", "", ""],
            ["Archiver with multiple volumes,", "", "", "", ""],
        ]
    finally:
        shutil.rmtree(board.out, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
