"""The file areas of the sample board, converted by a whole run of korva in a
real terminal: FAREAS.DAT and every area's .FB and .FBE lists, for both
Renegade versions."""

import os
import shutil
import sys

from harness import SOURCE, Terminal, answer_setup, finish_pass, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import fileareas  # noqa: E402
from sampleboard.layouts import get  # noqa: E402
from sampleboard.telegard_layouts import Description, FileArea, FileEntry  # noqa: E402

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


def slots(record):
    return [get(record, Description.line(s)) for s in range(Description.LINES_PER_RECORD)]


def check_file_areas(board, lines_per_file):
    tg_lists = board.telegard_file_lists
    areas = records(board.host(board.telegard_data + "FAREAS.DAT"), FileArea.SIZE)
    assert len(areas) == len(board.file_areas)
    for record, area in zip(areas, board.file_areas):
        assert get(record, FileArea.AREA_NAME) == TELEGARD_NAMES[area.file_name]
        assert get(record, FileArea.FILE_NAME) == area.file_name
        assert get(record, FileArea.AREA_DIRECTORY) == area.directory
        assert get(record, FileArea.ARCHIVER_EXTENSION) == ARCHIVERS[area.file_name]
        list_directory = area.directory if area.own_directory else tg_lists
        assert get(record, FileArea.FILE_LIST_DIRECTORY) == list_directory

        base = list_directory + area.file_name
        entries = records(board.host(base + ".FB"), FileEntry.SIZE)
        descriptions = records(board.host(base + ".FBE"), Description.SIZE)
        assert len(entries) == len(area.files), area.file_name
        if not area.own_directory:
            assert not os.path.exists(board.host(area.directory + area.file_name + ".FB"))

        number = 0
        for entry, f in zip(entries, area.files):
            assert get(entry, FileEntry.FILE_NAME) == f.name
            assert get(entry, FileEntry.DESCRIPTION) == f.description
            assert get(entry, FileEntry.FILE_SIZE) == f.size, f.name
            uploaded, dated = get(entry, FileEntry.UPLOAD_DATE), get(entry, FileEntry.FILE_DATE)
            assert uploaded == dated == f.days * 86400 + 473385600, f.name
            flags = 12
            if f.flags & 1:
                flags &= ~4
            if f.flags & 2:
                flags |= 16
            if f.flags & 8:
                flags |= 32
            assert get(entry, FileEntry.FLAGS) == flags, f.name
            assert (get(entry, FileEntry.DOWNLOADS), get(entry, FileEntry.FILE_POINTS)) == \
                (f.downloads, f.points)
            assert get(entry, FileEntry.UPLOADER) == f.uploader
            first = get(entry, FileEntry.FIRST_DESCRIPTION_RECORD)
            if f.group < 0:
                assert first == 0, f.name
                continue
            assert first == number, f.name
            expected = chain(f, lines_per_file)
            for k, want in enumerate(expected):
                record = descriptions[number + k]
                assert get(record, Description.FILE_NAME) == f.name
                assert slots(record) == want, f.name
                follows = number + k + 1 if k + 1 < len(expected) else -1
                assert get(record, Description.NEXT_RECORD) == follows, f.name
            number += len(expected)
        assert len(descriptions) == number, area.file_name


def test_ten_line_descriptions():
    board = make_board()
    try:
        convert(board, "2")
        check_file_areas(board, 9)
        # The chains the sample was made to show.
        utils = board.host("C:\\RG\\FILES\\UTILS\\UTILS.FBE")
        lists = [slots(r) for r in records(utils, Description.SIZE)]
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
        lists = [slots(r) for r in records(newup, Description.SIZE)]
        assert lists == [
            ["PKWARE's compression utilities:", "PKZIP, PKUNZIP, ZIP2EXE and",
             "PKZIPFIX, with the manual.", "", ""],
            ["Archiver with multiple volumes,", "", "", "", ""],
        ]
    finally:
        shutil.rmtree(board.out, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
