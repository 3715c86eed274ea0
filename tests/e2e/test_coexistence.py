"""A BBS or tosser that opens a message base while korva converts: korva
writes its new bases into staged files of their own, so the other program
finds the old base whole until the commit and the new one whole after it,
and its open is let through at once. A tosser that adds a message to the
old base meanwhile stops the commit, and its message is kept."""

import fcntl
import os
import sys
import time

from harness import SOURCE, Terminal, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard.layouts import encode, get  # noqa: E402
from sampleboard.msgbase_layouts import (JAM_SIGNATURE, JamBaseHeader,  # noqa: E402
                                         JamIndexRecord, JamMessageHeader)

MESSAGES = 40000


def read_under_lock(base):
    """Opens the base as a JAM reader does, takes its lock (retrying while
    korva holds it), checks it, holds the lock a little, and lets it go.
    Returns how many index records it found, and how long the open took."""
    started = time.monotonic()
    jhr = os.open(base + ".JHR", os.O_RDWR)
    opened = time.monotonic() - started
    try:
        deadline = time.monotonic() + 10
        while True:
            try:
                fcntl.lockf(jhr, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
                break
            except OSError:
                assert time.monotonic() < deadline, "korva kept the base locked"
                time.sleep(0.001)
        headers = os.pread(jhr, os.fstat(jhr).st_size, 0)
        with open(base + ".JDX", "rb") as f:
            index = f.read()
        text_size = os.path.getsize(base + ".JDT")
        assert get(headers, JamBaseHeader.SIGNATURE) == JAM_SIGNATURE
        active = get(headers, JamBaseHeader.ACTIVE_MSGS)
        records = len(index) // JamIndexRecord.SIZE
        assert len(index) % JamIndexRecord.SIZE == 0 and active <= records, (active, len(index))
        for n in sorted({0, records // 2, records - 1} if records else set()):
            offset = get(index, JamIndexRecord.HDR_OFFSET, n * JamIndexRecord.SIZE)
            signature = headers[offset:offset + JamMessageHeader.SIGNATURE.size]
            assert signature == JAM_SIGNATURE, (n, offset, len(headers))
            txt_offset = get(headers, JamMessageHeader.TXT_OFFSET, offset)
            txt_len = get(headers, JamMessageHeader.TXT_LEN, offset)
            assert txt_offset + txt_len <= text_size, (n, txt_offset, txt_len, text_size)
        time.sleep(0.01)  # a reader takes its time; korva waits for the lock
        fcntl.lockf(jhr, fcntl.LOCK_UN, 1, 0)
        return records, opened
    finally:
        os.close(jhr)


ANSWERS = ["--renegade", "C:\\RG", "--telegard", "C:\\TG", "--renegade-version", "10-31"]


def test_a_reader_sees_the_old_base_until_the_commit_then_the_new_one_whole():
    board = make_board("--large", "--users", "20", "--file-areas", "1", "--files-per-area", "5",
                       "--message-areas", "3", "--messages-per-area", str(MESSAGES),
                       "--menus", "2", "--long-every", "0", "--history-years", "0")
    base = os.path.join(board.drive, "TG", "MSGS", "MA002")
    env = {"KORVA_DRIVE_C": board.drive}
    args = ["--yes", *ANSWERS, "--messages", "jam", "--no-backup"]
    # An earlier conversion left the base the BBS reads.
    with Terminal("korva", args=args, env=env, stdin="/dev/null") as term:
        assert term.wait_exit(timeout=120) == 0, term.text()
    old = os.stat(base + ".JHR").st_ino
    seen = []
    with Terminal("korva", args=args, env=env, stdin="/dev/null") as term:
        deadline = time.monotonic() + 120
        while term.exited() is None and time.monotonic() < deadline:
            records, opened = read_under_lock(base)
            seen.append((os.stat(base + ".JHR").st_ino, records, opened))
            time.sleep(0.005)
        code = term.wait_exit(timeout=60)
        screen = term.text()
    assert code == 0, screen
    seen.append((os.stat(base + ".JHR").st_ino, *read_under_lock(base)))
    # Every look found a whole base, the old one until the commit put the
    # new one in its place, and never had to wait for korva.
    assert all(records == MESSAGES for _, records, _ in seen), seen[:3]
    inodes = [inode for inode, _, _ in seen]
    assert inodes[0] == old and inodes[-1] != old, (old, inodes[0], inodes[-1])
    assert inodes == sorted(inodes, key=lambda inode: inode != old), "the old base came back"
    assert max(opened for _, _, opened in seen) < 2.0, max(opened for _, _, opened in seen)


def test_a_tossers_message_during_the_run_stops_the_commit_and_is_kept():
    board = make_board()
    env = {"KORVA_DRIVE_C": board.drive}
    with Terminal("korva", args=["--yes", *ANSWERS, "--messages", "jam"], env=env,
                  stdin="/dev/null") as term:
        assert term.wait_exit(timeout=120) == 0, term.text()
    base = os.path.join(board.drive, "TG", "MSGS", "GENERAL")
    with Terminal("korva", args=ANSWERS, env=env) as term:
        term.wait_for("Proceed with conversion?")
        term.send("Y")
        term.wait_for("Choose:", timeout=60)
        # While korva waits at the first area, a tosser adds a message to the
        # old base, under its lock.
        jhr = os.open(base + ".JHR", os.O_RDWR)
        fcntl.lockf(jhr, fcntl.LOCK_EX, 1, 0)
        with open(base + ".JDT", "ab") as f:
            f.write(b"A message the tosser brought\r")
        os.pwrite(jhr, encode(JamBaseHeader.MOD_COUNTER, 4242), JamBaseHeader.MOD_COUNTER.offset)
        fcntl.lockf(jhr, fcntl.LOCK_UN, 1, 0)
        os.close(jhr)
        theirs = {ext: open(base + ext, "rb").read() for ext in (".JHR", ".JDT", ".JDX")}
        term.send("1")
        code = term.wait_exit(timeout=60)
        screen = term.text().replace("\n", "")
    assert code != 0, screen
    assert "GENERAL" in screen and "another program changed" in screen, screen
    for ext, data in theirs.items():
        with open(base + ext, "rb") as f:
            assert f.read() == data, ext  # nothing of the tosser's is lost


if __name__ == "__main__":
    run_tests(globals())
