"""A BBS or tosser that opens a message base while korva is writing it: its
open is let through at once, and under the base's lock it finds the base
whole, every message the header counts in the index, every index record
pointing at a header and every header at its text. korva goes on around it
and finishes the base."""

import fcntl
import os
import struct
import time

from harness import Terminal, make_board, run_tests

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
        assert headers[:4] == b"JAM\0"
        active = struct.unpack_from("<I", headers, 12)[0]
        records = len(index) // 8
        assert len(index) % 8 == 0 and active <= records, (active, len(index))
        for n in sorted({0, records // 2, records - 1} if records else set()):
            offset = struct.unpack_from("<I", index, n * 8 + 4)[0]
            assert headers[offset:offset + 4] == b"JAM\0", (n, offset, len(headers))
            txt_offset, txt_len = struct.unpack_from("<II", headers, offset + 60)
            assert txt_offset + txt_len <= text_size, (n, txt_offset, txt_len, text_size)
        time.sleep(0.01)  # a reader takes its time; korva waits for the lock
        fcntl.lockf(jhr, fcntl.LOCK_UN, 1, 0)
        return records, opened
    finally:
        os.close(jhr)


def test_a_reader_mid_conversion_finds_the_base_whole():
    board = make_board("--large", "--users", "20", "--file-areas", "1", "--files-per-area", "5",
                       "--message-areas", "3", "--messages-per-area", str(MESSAGES),
                       "--menus", "2", "--long-every", "0", "--history-years", "0")
    base = os.path.join(board.drive, "TG", "MSGS", "MA002")
    seen = []
    with Terminal("korva", args=["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG",
                                 "--renegade-version", "10-31", "--messages", "jam",
                                 "--no-backup"],
                  env={"KORVA_DRIVE_C": board.drive}, stdin="/dev/null") as term:
        deadline = time.monotonic() + 120
        while term.exited() is None and time.monotonic() < deadline:
            # The four files are there once the new base is made.
            if os.path.exists(base + ".JLR") and os.path.exists(base + ".JHR"):
                seen.append(read_under_lock(base))
                time.sleep(0.03)  # and leaves korva time to take the lock
            else:
                time.sleep(0.001)
        code = term.wait_exit(timeout=60)
        screen = term.text()
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen, screen
    assert seen, "the base was never seen"
    # The reader was let in while korva was still writing the base, and at
    # once: the longest wait is korva's batch, not the host's lease-break
    # time of many seconds.
    assert any(records < MESSAGES for records, _ in seen), seen[:3]
    assert max(opened for _, opened in seen) < 2.0, max(opened for _, opened in seen)
    assert os.path.getsize(base + ".JDX") == 8 * MESSAGES


if __name__ == "__main__":
    run_tests(globals())
