"""Bad input and a hostile machine, in the real program on a real board: a
damaged Renegade board, a short CONFIG.TG, read-only Telegard directories, a
disk that fills up and Ctrl-C in the message stage.

Every run ends either by the rule for its input (the conversion goes through)
or with the run-time error report on the screen and its number as the exit
code; either way the terminal is put back as it was and nothing of the
Renegade installation is changed. Where the run stops part way, the safety
copy's RESTORE.SH puts the Telegard installation back exactly.
"""

import fcntl
import glob
import hashlib
import os
import random
import re
import stat
import subprocess
import sys
import time

from harness import SOURCE, Terminal, answer_setup, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import layouts as rg  # noqa: E402
from sampleboard import telegard_layouts as tg  # noqa: E402
from sampleboard.layouts import get, put  # noqa: E402

HEADER = rg.MessageHeader.SIZE


def tree_sums(root, skip=r"KORVA-"):
    """Checksums of every file under root (the relative path to its sum),
    leaving out the safety copies."""
    sums = {}
    for directory, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not re.match(skip, d)]
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                sums[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return sums


class Sums:
    """The board's Renegade and Telegard trees as they were before the run."""

    def __init__(self, board):
        self.board = board
        self.renegade = tree_sums(os.path.join(board.drive, "RG"))
        self.telegard = tree_sums(os.path.join(board.drive, "TG"))

    def renegade_unchanged(self):
        """Every Renegade file is as it was. (Areas that keep their lists in
        their own directory get Telegard's lists beside them: new files.)"""
        after = tree_sums(os.path.join(self.board.drive, "RG"))
        changed = [name for name, digest in self.renegade.items() if after.get(name) != digest]
        assert not changed, "Renegade files changed: %s" % changed

    def telegard_unchanged(self):
        assert tree_sums(os.path.join(self.board.drive, "TG")) == self.telegard

    def nothing_changed(self):
        """A run that stopped before its commit: both trees as they were, to
        the byte, with nothing of the run's own left (no staged file, no
        safety folder)."""
        self.telegard_unchanged()
        self.renegade_unchanged()
        after = tree_sums(os.path.join(self.board.drive, "RG"))
        assert after == self.renegade, "files were left in the Renegade tree"


def answers(board, *extra):
    return ["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG",
            "--renegade-version", "10-31" if board.extended_lines_per_file == 9 else "10-05",
            "--messages", "jam", *extra]


def terminal_restored(term):
    modes = term.stty()
    assert " icanon" in modes and " echo" in modes, modes
    assert term.cursor()[2], "the cursor is hidden"


def run(board, *args, env=None, timeout=60, program="korva"):
    """korva unattended in the 80 x 25 terminal; the exit code and the screen."""
    with Terminal(program, args=answers(board, *args),
                  env={"KORVA_DRIVE_C": board.drive, **(env or {})}, stdin="/dev/null") as term:
        code = term.wait_exit(timeout=timeout)
        terminal_restored(term)
        return code, term.text()


def stopped_with(code, screen, number):
    assert code == number, screen
    assert re.search(r"Runtime error %03d at [\w./]+:\d+\." % number, screen), screen


def records(path, size):
    with open(path, "rb") as f:
        data = f.read()
    return [data[i:i + size] for i in range(0, len(data) - size + 1, size)]


def counts(report):
    text = open(report).read()
    return {key: int(value) for value, key in re.findall(
        r"(\d+) (users converted|history records converted|file areas converted|"
        r"menus converted|message areas and the e-mail area)", text)}


def test_partial_records_at_the_end_of_every_renegade_file():
    board = make_board()
    whole = {}
    for path, size in [("DATA/USERS.DAT", rg.User.SIZE), ("DATA/HISTORY.DAT", rg.History.SIZE),
                       ("DATA/FBASES.DAT", rg.FileArea.SIZE),
                       ("DATA/MBASES.DAT", rg.MessageArea.SIZE),
                       ("DATA/EXTENDED.DAT", rg.ExtendedLine.SIZE)] + \
            [(os.path.relpath(p, os.path.join(board.drive, "RG")), rg.FileEntry.SIZE)
             for p in glob.glob(os.path.join(board.drive, "RG", "**", "*.DIR"), recursive=True)] + \
            [(os.path.relpath(p, os.path.join(board.drive, "RG")), HEADER)
             for p in glob.glob(os.path.join(board.drive, "RG", "MSGS", "*.HDR"))]:
        full = os.path.join(board.drive, "RG", path)
        whole[path] = os.path.getsize(full) // size
        with open(full, "ab") as f:
            f.write(b"\xee" * (size - 1))  # all of a record but its last byte
    sums = Sums(board)
    report = os.path.join(board.out, "report.txt")
    code, screen = run(board, "--report", report)
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen
    found = counts(report)
    assert found["users converted"] == whole["DATA/USERS.DAT"] - 1
    assert found["history records converted"] == whole["DATA/HISTORY.DAT"]
    assert found["file areas converted"] == whole["DATA/FBASES.DAT"]
    assert found["message areas and the e-mail area"] == whole["DATA/MBASES.DAT"]
    text = open(report).read()
    for path, count in whole.items():
        if path.endswith(".HDR") and count:
            base = os.path.basename(path)[:-4]
            assert "%s: JAM, %d messages written" % (base, count) in text, (base, text)
    sums.renegade_unchanged()


def converted(block):
    """Stored lines (a length byte and its characters each) as lines ended by
    a carriage return; a line running past the block keeps what is inside."""
    out, at = bytearray(), 0
    while at < len(block):
        inside = min(block[at], len(block) - at - 1)
        out += block[at + 1:at + 1 + inside] + b"\r"
        at += 1 + inside
    return bytes(out)


def test_message_headers_pointing_outside_the_text_file():
    board = make_board()
    base = os.path.join(board.drive, "RG", "MSGS", "GENERAL")
    headers = bytearray(open(base + ".HDR", "rb").read())
    text = open(base + ".DAT", "rb").read()
    damage = [(0, 10), (-40, 50), (len(text), 2), (len(text) + 1000, 0),
              (0x7FFFFFFF, 0xFFFF), (-0x80000000, 0xFFFF)]
    count = len(headers) // HEADER
    assert count >= len(damage) + 2
    for k, (position, length) in enumerate(damage):  # messages 2 to 7
        put(headers, rg.MessageHeader.TEXT_POSITION, position, (k + 1) * HEADER)
        put(headers, rg.MessageHeader.TEXT_LENGTH, length, (k + 1) * HEADER)
    with open(base + ".HDR", "wb") as f:
        f.write(headers)
    sums = Sums(board)
    code, screen = run(board)
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen
    # Every message is written, the damaged ones with texts of empty lines as
    # long as their headers say; the others keep their texts.
    expected = b""
    for i in range(count):
        position = get(headers, rg.MessageHeader.TEXT_POSITION, i * HEADER)
        length = get(headers, rg.MessageHeader.TEXT_LENGTH, i * HEADER)
        inside = position >= 1 and position - 1 + length <= len(text)
        expected += converted(text[position - 1:position - 1 + length]) if inside else \
            b"\r" * length
    assert open(os.path.join(board.drive, "TG", "MSGS", "GENERAL.JDT"), "rb").read() == expected
    assert os.path.getsize(os.path.join(board.drive, "TG", "MSGS", "GENERAL.JDX")) == 8 * count
    sums.renegade_unchanged()


def test_group_numbers_far_beyond_extended_dat():
    board = make_board()
    lists = [p for p in glob.glob(os.path.join(board.drive, "RG", "**", "*.DIR"), recursive=True)
             if os.path.getsize(p) >= 4 * rg.FileEntry.SIZE]
    path = lists[0]
    entries = bytearray(open(path, "rb").read())
    # 2^31 - 1; 477218589 x 9 and 2^30 x 4 are 2^32 and a little, which
    # wraps round to a group near the start in 32 bits; -2 is no group.
    groups = [0x7FFFFFFF, 477218589, 1 << 30, -2]
    names = []
    for k, group in enumerate(groups):
        put(entries, rg.FileEntry.DESCRIPTION_GROUP, group, k * rg.FileEntry.SIZE)
        names.append(get(entries, rg.FileEntry.FILE_NAME, k * rg.FileEntry.SIZE))
    with open(path, "wb") as f:
        f.write(entries)
    sums = Sums(board)
    code, screen = run(board)
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen
    base = os.path.basename(path)[:-4]
    fb = [p for p in glob.glob(os.path.join(board.drive, "**", "*.FB"), recursive=True)
          if os.path.basename(p).upper() == base.upper() + ".FB"]
    assert len(fb) == 1, fb
    written = records(fb[0], tg.FileEntry.SIZE)
    fbe = records(fb[0] + "E", tg.Description.SIZE)
    for k, name in enumerate(names):
        assert get(written[k], tg.FileEntry.FILE_NAME) == name
        assert get(written[k], tg.FileEntry.FIRST_DESCRIPTION_RECORD) == 0, name
        assert not [r for r in fbe if get(r, tg.Description.FILE_NAME) == name], name
    sums.renegade_unchanged()


def garbage_lines(rnd, count):
    """Lines of binary garbage, each starting with a letter (so no number line
    holds a number), with no line end or end-of-file mark inside."""
    lines = []
    for _ in range(count):
        line = bytes(b for b in (rnd.randrange(256) for _ in range(40)) if b not in (10, 13, 26))
        lines.append(b"x" + line + b"\r\n")
    return b"".join(lines)


def test_menu_of_binary_garbage():
    rnd = random.Random(1995)
    board = make_board()
    menus = os.path.join(board.drive, "RG", "MENUS")
    # Garbage without a line end is one long first line: the rest of the menu
    # reads as empty lines, and it converts into a header record alone.
    one_line = bytes(b for b in (rnd.randrange(256) for _ in range(8192)) if b not in (10, 13, 26))
    with open(os.path.join(menus, "GARBAGE.MNU"), "wb") as f:
        f.write(one_line)
    sums = Sums(board)
    code, screen = run(board)
    assert code == 0, screen
    menu = os.path.join(board.drive, "TG", "MENUS", "GARBAGE.MNU")
    assert os.path.getsize(menu) == tg.MenuHeader.SIZE
    sums.renegade_unchanged()

    # Garbage in lines: its tenth line holds no number, and the run stops there.
    board = make_board()
    with open(os.path.join(board.drive, "RG", "MENUS", "GARBAGE.MNU"), "wb") as f:
        f.write(garbage_lines(rnd, 60))
    sums = Sums(board)
    code, screen = run(board)
    stopped_with(code, screen, 106)
    # Found before anything is written, as --check finds it.
    assert "UNUSABLE C:\\RG\\MENUS\\GARBAGE.MNU" in screen, screen
    assert "The run cannot go ahead: 1 problem(s)" in screen, screen
    sums.nothing_changed()


def test_config_tg_shorter_than_a_record():
    board = make_board()
    config = os.path.join(board.drive, "TG", "CONFIG.TG")
    with open(config, "r+b") as f:
        f.truncate(7075)
    sums = Sums(board)
    report = os.path.join(board.out, "report.txt")
    code, screen = run(board, "--report", report)
    stopped_with(code, screen, 100)
    assert "The run stopped in the set-up stage: Runtime error 100" in open(report).read()
    sums.renegade_unchanged()
    # It stops while loading CONFIG.TG, before the safety copy: nothing at all is written.
    assert not glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))
    sums.telegard_unchanged()


def read_only(path):
    os.chmod(path, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH |
             stat.S_IXOTH)


def test_read_only_telegard_directories():
    # The message directory: the run stops before it writes anything, the
    # directory named once.
    board = make_board()
    messages = os.path.join(board.drive, "TG", "MSGS")
    sums = Sums(board)
    read_only(messages)
    code, screen = run(board)
    stopped_with(code, screen, 5)
    assert "The run cannot go ahead: 1 problem(s)" in screen, screen
    assert "READ-ONLY C:\\TG\\MSGS\\: directory" in screen, screen
    assert os.listdir(messages) == []
    sums.renegade_unchanged()
    os.chmod(messages, 0o755)
    sums.nothing_changed()

    # The main directory: the run's lock file cannot be made there, and the
    # run stops before anything is written, with the safety copy or without.
    board = make_board()
    main = os.path.join(board.drive, "TG")
    sums = Sums(board)
    read_only(main)
    for extra in ((), ("--no-backup",)):
        code, screen = run(board, *extra)
        stopped_with(code, screen, 5)
        assert "KORVA.LCK" not in os.listdir(main)
        assert not [d for d in os.listdir(main) if d.startswith("KORVA-")]
        sums.telegard_unchanged()
    sums.renegade_unchanged()
    os.chmod(main, 0o755)


def test_full_disk():
    # How much one whole run writes, in files left behind.
    board = make_board()
    code, screen = run(board)
    assert code == 0, screen
    written = sum(os.path.getsize(os.path.join(d, f))
                  for d, _, files in os.walk(os.path.join(board.drive, "TG")) for f in files)
    # Room for nothing (the first staged write fails), then for part of the
    # run: it stops at the write that does not fit, in whichever stage.
    stages = set()
    for space in (0, written // 5, written // 2, written * 4 // 5):
        board = make_board()
        sums = Sums(board)
        report = os.path.join(board.out, "report.txt")
        # korva_faults is korva on a volume that fills up after KORVA_DISK_SPACE bytes.
        code, screen = run(board, "--report", report, env={"KORVA_DISK_SPACE": str(space)},
                           program="korva_faults")
        stopped_with(code, screen, 101)
        text = open(report).read()
        match = re.search(r"The run stopped in the ([a-z -]+) stage: Runtime error 101", text)
        assert match, text
        stages.add(match.group(1))
        # Whichever stage the disk filled up in, nothing had been committed.
        assert "Nothing of either installation was changed." in text
        sums.nothing_changed()
    assert len(stages) >= 2, stages


def test_full_disk_in_korvamci():
    """A file is either converted or left exactly as it was."""
    board = make_board()
    data = os.path.join(board.drive, "RG", "DATA")
    text = b"%BN ^1Hello^2 world %AB#05\r\n" * 200
    for space in (0, len(text) // 2, len(text), len(text) + 100):
        screen_file = os.path.join(data, "NEWS.ANS")
        with open(screen_file, "wb") as f:
            f.write(text)
        with Terminal("korvamci_faults", args=["NEWS.ANS"], cwd=data,
                      env={"KORVA_DISK_SPACE": str(space)}) as term:
            code = term.wait_exit()
            terminal_restored(term)
            screen = term.text()
        stopped_with(code, screen, 101)
        assert open(screen_file, "rb").read() == text, space
        assert not [n for n in os.listdir(data) if n.startswith(".korvamci-")]


def test_ctrl_c_at_the_message_areas_prompt():
    board = make_board()
    sums = Sums(board)
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "2" if board.extended_lines_per_file == 9 else "1")
        term.wait_for("Choose:", timeout=30)
        term.send_key("C-c")
        stopped_with(term.wait_exit(), term.text(), 255)
        terminal_restored(term)
    sums.renegade_unchanged()
    sums.nothing_changed()


def test_ctrl_c_while_a_tosser_holds_a_message_base():
    """A BBS or tosser holds the lock of a base the run replaces: korva's
    commit waits for it, and Ctrl-C stops the wait at once, before anything
    has changed."""
    board = make_board()
    # The base is there from an earlier run; the new one is made in its files.
    jhr = os.path.join(board.drive, "TG", "MSGS", "GENERAL.JHR")
    fd = os.open(jhr, os.O_RDWR | os.O_CREAT)
    sums = Sums(board)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX, 1, 0)
        with Terminal("korva", args=answers(board), env={"KORVA_DRIVE_C": board.drive},
                      stdin="/dev/null") as term:
            # The whole pass takes well under a second; the commit then
            # waits for the lock for five.
            time.sleep(2.5)
            assert term.exited() is None, term.text()
            pressed = time.time()
            term.send_key("C-c")
            code = term.wait_exit(timeout=10)
            assert time.time() - pressed < 2, "Ctrl-C waited for the lock"
            stopped_with(code, term.text(), 255)
            terminal_restored(term)
    finally:
        os.close(fd)
    sums.renegade_unchanged()
    sums.nothing_changed()


def test_a_base_held_locked_is_not_replaced_under_its_holder():
    """A BBS or tosser keeps the lock of an existing base past every retry:
    korva's commit stops with run-time error 33 before it changes anything,
    and the other program's base is left exactly as it was."""
    board = make_board()
    base = os.path.join(board.drive, "TG", "MSGS", "GENERAL")
    theirs = {".JHR": b"JAM\0" + bytes(1020) + b"their headers",
              ".JDT": b"their texts\r",
              ".JDX": bytes(8 * 1000)}
    for extension, data in theirs.items():
        with open(base + extension, "wb") as f:
            f.write(data)
    sums = Sums(board)
    fd = os.open(base + ".JHR", os.O_RDWR)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX, 1, 0)
        with Terminal("korva", args=answers(board), env={"KORVA_DRIVE_C": board.drive},
                      stdin="/dev/null") as term:
            code = term.wait_exit(timeout=60)
            screen = term.text()
            stopped_with(code, screen, 33)
            assert "GENERAL.JHR: another program holds the base's lock" in \
                screen.replace("\n", ""), screen
            assert "Nothing of either installation was changed." in screen.replace("\n", " ")
            terminal_restored(term)
    finally:
        os.close(fd)
    for extension, data in theirs.items():
        with open(base + extension, "rb") as f:
            assert f.read() == data, extension
    sums.nothing_changed()


if __name__ == "__main__":
    run_tests(globals())
