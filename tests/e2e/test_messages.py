"""The message areas of the sample board, converted by a whole run of korva in
a real terminal with a mix of format keys; every JAM base written is read back
with an independent reader (read_jam.js, the npm package fidonet-jam), every
Squish base by walking its frame chain and index from the base header."""

import json
import os
import re
import subprocess
import sys
import time

from harness import SOURCE, Terminal, answer_setup, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard.layouts import get  # noqa: E402
from sampleboard.msgbase_layouts import (SQUISH_FRAME_ID, SquishAddress,  # noqa: E402
                                         SquishBaseHeader, SquishFrameHeader,
                                         SquishIndexRecord, SquishMessageHeader, zero_padded)
from sampleboard.telegard_layouts import MessageArea  # noqa: E402

READ_JAM = os.path.join(SOURCE, "tests", "e2e", "read_jam.js")
DELETED, NETMAIL = 0x01, 0x20


def proper_case(name):
    """Each word with one capital: upper case at the start and after a blank."""
    out = []
    for i, c in enumerate(name):
        up = i == 0 or name[i - 1] == " "
        out.append(c.upper() if up and c.isascii() else c.lower() if c.isascii() else c)
    return "".join(out)


def address(a):
    return "%d:%d/%d.%d" % a


def screen_area_base(term):
    """The base name shown in the File field of the message area screen."""
    m = re.search(r"File      \[(\S*)\s*\]", term.text())
    return m.group(1) if m else None


def convert(board, keys, before_first_key=None):
    """Runs the whole pass; `keys` maps base names to the key pressed at that
    area's format prompt, each sent only once that area's prompt is on screen."""
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "1")
        for base, key in keys:
            term.wait_for(r"File      \[%s\s*\][\s\S]*Choose:" % base, timeout=60)
            assert "Processing: Converting message areas" in term.text()
            assert screen_area_base(term) == base
            if before_first_key:
                before_first_key(term)
                before_first_key = None
            term.send(key)
        code = term.wait_exit(timeout=120)
        screen = term.text()
        assert code == 0, screen
        assert "Choose:" not in screen
        return screen


def read_jam(board, base):
    out = subprocess.run(["node", READ_JAM, board.host(board.telegard_messages + base)],
                         capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def read_squish(board, base):
    """The messages of a Squish base, found from its header: the chain of
    frames forward from begin_frame (each linked back to the one before) and
    the index record of each."""
    with open(board.host(board.telegard_messages + base + ".SQD"), "rb") as f:
        sqd = f.read()
    with open(board.host(board.telegard_messages + base + ".SQI"), "rb") as f:
        sqi = f.read()
    assert os.path.exists(board.host(board.telegard_messages + base + ".SQL"))
    B, F, M, I = SquishBaseHeader, SquishFrameHeader, SquishMessageHeader, SquishIndexRecord
    num_msg, high_msg, uid = (get(sqd, f) for f in (B.NUM_MSG, B.HIGH_MSG, B.UID))
    begin, last, end = (get(sqd, f) for f in (B.BEGIN_FRAME, B.LAST_FRAME, B.END_FRAME))
    assert get(sqd, B.LEN) == 256 and high_msg == num_msg and end == len(sqd)
    assert uid == (num_msg + 1 if num_msg else 0)
    assert len(sqi) == I.SIZE * num_msg
    messages = []
    frame, previous = begin, 0
    while frame:
        ident, nxt, prev = (get(sqd, f, frame) for f in (F.ID, F.NEXT_FRAME, F.PREV_FRAME))
        frame_length, msg_length = get(sqd, F.FRAME_LENGTH, frame), get(sqd, F.MSG_LENGTH, frame)
        assert ident == SQUISH_FRAME_ID and prev == previous and frame_length == msg_length
        h = frame + F.SIZE
        umsgid = get(sqd, M.UMSGID, h)
        index = I.SIZE * len(messages)
        ofs, index_umsgid = get(sqi, I.OFS, index), get(sqi, I.UMSGID, index)
        assert ofs == frame and index_umsgid == umsgid == len(messages) + 1

        def network_address(field):
            at = h + field.offset
            return tuple(get(sqd, f, at) for f in (SquishAddress.ZONE, SquishAddress.NET,
                                                   SquishAddress.NODE, SquishAddress.POINT))

        messages.append({
            "attr": get(sqd, M.ATTR, h), "from": zero_padded(get(sqd, M.FROM, h)),
            "to": zero_padded(get(sqd, M.TO, h)), "subject": zero_padded(get(sqd, M.SUBJ, h)),
            "orig": network_address(M.ORIG),
            "dest": network_address(M.DEST),
            "ftsc_date": zero_padded(get(sqd, M.FTSC_DATE, h)),
            "text": sqd[h + M.SIZE:h + frame_length],
        })
        previous, frame = frame, nxt
        assert len(messages) <= num_msg
    assert len(messages) == num_msg and last == previous
    assert begin == (B.SIZE if num_msg else 0)
    return messages


def check_jam(board, area):
    jam = read_jam(board, area["base"])
    stored = area["messages"]
    live = [m for m in stored if not m["status"] & DELETED]
    assert jam["count"] == len(stored), (area["base"], jam["count"])
    assert jam["activeMsgs"] == len(live), (area["base"], jam["activeMsgs"])
    for i, (got, want) in enumerate(zip(jam["messages"], stored)):
        assert got["number"] == i + 1
        assert got["from"] == proper_case(want["from"]), (got["from"], want["from"])
        assert got["to"] == proper_case(want["to"])
        assert got["subject"] == want["subject"]
        assert got["text"] == want["text"].decode("cp437"), (area["base"], i)
        assert got["txtLen"] == len(want["text"])
        assert got["dateWritten"] == want["date"]
        assert bool(got["attribute"] & 0x80000000) == bool(want["status"] & DELETED)
        assert got["toCrcMatches"]
        if want["status"] & NETMAIL:
            assert got["origAddr"] == address(want["orig"])
            assert got["toAddr"] == address(want["dest"])
    return jam


def check_squish(board, area):
    squish = read_squish(board, area["base"])
    kept = [m for m in area["messages"] if not m["status"] & DELETED]
    assert len(squish) == len(kept), (area["base"], len(squish), len(kept))
    for got, want in zip(squish, kept):
        assert got["from"] == proper_case(want["from"])[:36]
        assert got["to"] == proper_case(want["to"])[:36]
        assert got["subject"] == want["subject"]
        assert got["text"] == want["text"]
        if want["status"] & NETMAIL:
            assert got["orig"] == want["orig"] and got["dest"] == want["dest"]
        else:
            assert got["orig"] == (0, 0, 0, 0)


def base_files(board, base):
    directory = board.host(board.telegard_messages)
    return sorted(n for n in os.listdir(directory) if n.split(".")[0] == base)


def check_records(board, formats):
    with open(board.host(board.telegard_data + "MAREAS.DAT"), "rb") as f:
        data = f.read()
    records = [data[i:i + MessageArea.SIZE] for i in range(0, len(data), MessageArea.SIZE)]
    assert len(records) == len(board.message_areas)
    # The installation's own e-mail area.
    assert get(records[0], MessageArea.AREA_NAME) == "Private Mail"
    for record, area in zip(records, board.message_areas):
        assert get(record, MessageArea.BASE_FILE_NAME) == area["base"]
        base_format = get(record, MessageArea.BASE_FORMAT)
        assert base_format == formats[area["base"]], (area["base"], base_format)


def test_mixed_keys_then_jam_for_the_rest():
    board = make_board()
    # J, S and D for single areas, then 1: JAM for every remaining area.
    keys = [("EMAIL", "J"), ("GENERAL", "S"), ("SYSOPS", "j"), ("NETMAIL", "D"),
            ("LIBRARY", "1")]
    convert(board, keys)
    areas = {a["base"]: a for a in board.message_areas}
    check_records(board, {"EMAIL": 1, "GENERAL": 2, "SYSOPS": 1, "NETMAIL": 1, "LIBRARY": 1,
                          "QUIET": 1, "LOSTBASE": 1})
    email = check_jam(board, areas["EMAIL"])
    assert all(m["attribute"] & 0x03800000 in (0, 0x02000000) for m in email["messages"])
    check_squish(board, areas["GENERAL"])
    echo = check_jam(board, areas["SYSOPS"])
    assert all(m["attribute"] & 0x01000000 for m in echo["messages"])  # MSG_TYPEECHO
    assert any("\x01MSGID:" in m["text"] and " * Origin:" in m["text"]
               for m in echo["messages"])
    assert base_files(board, "NETMAIL") == []  # D: no base
    library = check_jam(board, areas["LIBRARY"])
    assert library["messages"][0]["txtLen"] > 65280  # the whole long text
    assert check_jam(board, areas["QUIET"])["count"] == 0
    assert base_files(board, "LOSTBASE") == []  # its Renegade base is missing


def test_squish_keys_then_squish_for_the_rest():
    board = make_board()
    keys = [("EMAIL", "S"), ("GENERAL", "J"), ("SYSOPS", "D"), ("NETMAIL", "2")]
    convert(board, keys)
    areas = {a["base"]: a for a in board.message_areas}
    check_records(board, {"EMAIL": 2, "GENERAL": 1, "SYSOPS": 1, "NETMAIL": 2, "LIBRARY": 2,
                          "QUIET": 2, "LOSTBASE": 2})
    check_squish(board, areas["EMAIL"])
    general = check_jam(board, areas["GENERAL"])
    assert all(m["attribute"] & 0x00800000 for m in general["messages"])  # MSG_TYPELOCAL
    assert base_files(board, "SYSOPS") == []
    check_squish(board, areas["NETMAIL"])
    check_squish(board, areas["LIBRARY"])
    assert read_squish(board, "QUIET") == []
    assert base_files(board, "LOSTBASE") == []


def test_three_at_the_email_area_converts_no_messages():
    board = make_board()

    def ignored_keys(term):
        # F10 and Delete send scan codes that are the characters "D" and "S";
        # a key arriving in two parts is ignored whole, as are other keys.
        before = term.text()
        term.send_key("F10")
        term.send_key("DC")
        term.send("x")
        term.send_key("Enter")
        time.sleep(0.5)
        assert term.text() == before
        assert term.exited() is None

    convert(board, [("EMAIL", "3")], ignored_keys)
    check_records(board, {a["base"]: 1 for a in board.message_areas})
    assert os.listdir(board.host(board.telegard_messages)) == []


def test_what_was_not_converted_is_on_the_last_screen():
    """A base whose texts lie outside its text file is converted with empty
    texts, a missing base is skipped, and the e-mail area dropped with D: the
    last screen lists each and counts them, and the run still exits 0."""
    board = make_board()
    os.truncate(board.host(board.renegade_messages + "GENERAL.DAT"), 10)
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "1")
        term.wait_for(r"File      \[EMAIL\s*\][\s\S]*Choose:", timeout=60)
        term.send("D")
        term.wait_for(r"Choose:", timeout=60)
        term.send("1")
        # The missing base is said on the stage's screen as the run passes it.
        term.wait_for(r"LOSTBASE: skipped, its base files are missing", timeout=60)
        code = term.wait_exit(timeout=120)
        screen = term.text()
    assert code == 0, screen
    listed = screen[screen.index("Warnings: what was not converted as it stood"):]
    for warning in ["EMAIL: not converted, as chosen",
                    "GENERAL: 9 of 9 message texts lie outside C:\\RG\\MSGS\\GENERAL.DAT, written",
                    "LOSTBASE: skipped, its base files are missing"]:
        assert "\n  " + warning in listed, screen
    count = re.search(r"The run finished with (\d+) warnings", listed)
    assert count, screen
    assert int(count.group(1)) == len(re.findall(r"\n  \S", listed)), screen
    texts = [m["text"] for m in read_jam(board, "GENERAL")["messages"]]
    assert len(texts) == 9 and all(t.strip("\r") == "" for t in texts), texts


if __name__ == "__main__":
    run_tests(globals())
