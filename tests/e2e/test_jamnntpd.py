"""The converted JAM bases served by established FidoNet software: korva
converts the sample board and a medium large board to JAM without a question
asked, scripts/serve-jam (in a terminal, as a sysop runs it) has Debian's
jamnntpd serve the converted message directory over NNTP on 127.0.0.1, and
every group is read whole; Ctrl-C then stops jamnntpd and removes its copy. Each group serves exactly the
messages the report counts as not deleted, refuses the deleted ones, and
every message's From, To, Subject, date and body are what the independent
reader (read_jam.js) finds in the base.

Debian's amd64 build of jamnntpd 1.3-1 reads JAM index records as 16 bytes
and so sees half the messages of any base; the i386 build reads them right
(dpkg --add-architecture i386; apt-get install jamnntpd:i386). KORVA_JAMNNTPD
names another jamnntpd to run. Without one the test is skipped (exit code
77), saying why; under CI (the CI variable set) it fails instead."""

import email.header
import email.utils
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from harness import SOURCE, Terminal, make_board, run_tests
from test_messages import read_jam
from test_unattended import answers, run_unattended

JAMNNTPD = os.environ.get("KORVA_JAMNNTPD") or shutil.which("jamnntpd") or "/usr/sbin/jamnntpd"
SERVE_JAM = os.path.join(SOURCE, "scripts", "serve-jam")
SKIPPED = 77
DELETED = 0x80000000
REPORT_LINE = re.compile(r"^\s*(\S+): JAM, (\d+) messages written, (\d+) of them not deleted$",
                         re.M)
# A medium large board: every kind of area, long messages, a few thousand
# messages in all.
MEDIUM_BOARD = ["--large", "--users", "300", "--file-areas", "2", "--files-per-area", "20",
                "--message-areas", "10", "--messages-per-area", "600", "--long-every", "50",
                "--menus", "3"]


def add_renegade_message(board, base, sender, receiver, subject, lines, status=0):
    """Appends one message to a Renegade base of the board."""
    from sampleboard.messages import header_record, stored
    headers = board.host(board.renegade_messages + base + ".HDR")
    texts = board.host(board.renegade_messages + base + ".DAT")
    body = stored(lines)
    position = os.path.getsize(texts) + 1
    with open(headers, "ab") as f:
        f.write(bytes(header_record(sender, receiver, subject, position, len(body),
                                    812_345_678, status)))
    with open(texts, "ab") as f:
        f.write(body)


def convert(board):
    """The whole pass to JAM, unattended; the report's counts by base name:
    (messages written, of them not deleted)."""
    report = os.path.join(board.out, "report.txt")
    code, screen = run_unattended(board, *answers(board, "--no-backup", "--report", report))
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen, screen
    with open(report) as f:
        counts = {m.group(1): (int(m.group(2)), int(m.group(3)))
                  for m in REPORT_LINE.finditer(f.read())}
    assert counts, "no JAM base in the report"
    return counts


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """scripts/serve-jam serving a message directory, as a sysop starts it in
    a terminal: it makes the lower-case copy and jamnntpd's files, prints
    the newsreader settings, and on Ctrl-C stops jamnntpd by its PID and
    removes the copy (checked when the server is stopped)."""

    def __init__(self, directory):
        self.directory = directory
        self.term = None

    def start(self):
        # jamnntpd does not reuse its port: a port that another program takes
        # between our look and its bind makes it stop, and another is tried.
        for _ in range(5):
            self.port = free_port()
            self.term = Terminal(SERVE_JAM, args=[self.directory, str(self.port)],
                                 env={"KORVA_JAMNNTPD": JAMNNTPD})
            deadline = time.time() + 20
            while time.time() < deadline and self.term.exited() is None:
                screen = self.term.text()
                if "Ctrl-C stops jamnntpd" in screen:
                    self.settings = screen
                    self.pid = int(re.search(r"jamnntpd \(PID (\d+)\)", screen).group(1))
                    self.copy = re.search(r"lower-case copy in (\S+)\.", screen).group(1)
                    return self
                time.sleep(0.05)
            screen = self.term.text()
            self.term.close()
            self.term = None
        raise AssertionError("serve-jam did not start jamnntpd:\n" + screen)

    def stop(self):
        if self.term is None:
            return
        try:
            self.term.send_key("C-c")
            assert self.term.wait_exit(timeout=20) == 0, self.term.text()
            assert "jamnntpd stopped; the copy is removed." in self.term.text()
            gone = False
            for _ in range(100):
                try:
                    os.kill(self.pid, 0)
                except ProcessLookupError:
                    gone = True
                    break
                time.sleep(0.05)
            assert gone, "jamnntpd (PID %d) still runs after Ctrl-C" % self.pid
            assert not os.path.exists(self.copy), self.copy
        finally:
            self.term.close()
            self.term = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()


class Nntp:
    """A newsreader's side of NNTP, just what the test needs."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.file = self.sock.makefile("rb")
        greeting = self.line()
        assert greeting[:3] in (b"200", b"201") and b"JamNNTPd" in greeting, greeting

    def close(self):
        self.file.close()
        self.sock.close()

    def line(self):
        line = self.file.readline()
        if not line:
            raise AssertionError("jamnntpd closed the connection")
        return line.rstrip(b"\r\n")

    def block(self):
        """A multi-line response's lines. jamnntpd doubles the dot of a line
        that is a lone dot and of no other line (".x" goes out as it is, not
        as "..x"), so only a doubled lone dot is undone."""
        lines = []
        while True:
            line = self.line()
            if line == b".":
                return lines
            lines.append(b"." if line == b".." else line)

    def command(self, text):
        """A command with a one-line answer; the answer."""
        self.sock.sendall(text.encode("ascii") + b"\r\n")
        return self.line()

    def articles(self, numbers):
        """ARTICLE for each number, the commands pipelined (one at a time
        costs a round trip each): (number, status line, lines or None)."""
        numbers = list(numbers)

        def send():
            self.sock.sendall(b"".join(b"ARTICLE %d\r\n" % n for n in numbers))

        sender = threading.Thread(target=send, daemon=True)
        sender.start()
        for n in numbers:
            status = self.line()
            yield n, status, self.block() if status.startswith(b"220") else None
        sender.join(timeout=60)


def header_text(value):
    """A header's text: MIME encoded words decoded, 8-bit text (jamnntpd
    sends its X-JAM- headers unencoded) read as UTF-8."""
    return str(email.header.make_header(email.header.decode_header(value.decode("utf-8"))))


def parse_article(lines):
    """(headers by lower-case name, body as text with each line ended by CR)."""
    end = lines.index(b"")
    headers = {}
    name = None
    for line in lines[:end]:
        if line[:1] in (b" ", b"\t") and name:
            headers[name] += line
            continue
        name, _, value = line.partition(b":")
        name = name.decode("ascii").lower()
        headers[name] = value.strip()
    charset = re.search(rb"charset=([\w-]+)", headers.get("content-type", b""))
    charset = charset.group(1).decode("ascii") if charset else "us-ascii"
    # format=flowed: jamnntpd breaks a line longer than a newsreader's with
    # a space at the end of each part but the last (a soft break), and puts
    # a space before a line that starts with one (space-stuffing).
    body = b"".join((line[1:] if line.startswith(b" ") else line) +
                    (b"" if line.endswith(b" ") else b"\r") for line in lines[end + 1:])
    return headers, body.decode("utf-8" if charset.lower() == "us-ascii" else charset)


def name_and_address(value):
    """jamnntpd's X-JAM-From and X-JAM-To: a name, and in netmail its address."""
    m = re.match(r"^(.*) <([^<>]*)>$", value)
    return (m.group(1), m.group(2)) if m else (value, None)


def compare(group, number, want, lines):
    """What differs between the message as jamnntpd served it and as the
    independent reader found it in the base."""
    headers, body = parse_article(lines)
    got_from, from_address = name_and_address(header_text(headers.get("x-jam-from", b"")))
    got_to, to_address = name_and_address(header_text(headers.get("x-jam-to", b"")))
    date = email.utils.parsedate_to_datetime(headers["date"].decode("ascii"))
    got = {"from": got_from, "to": got_to,
           "subject": header_text(headers.get("subject", b"")),
           "dateWritten": int(date.timestamp()), "text": body}
    if want["origAddr"] is not None:
        got["origAddr"], got["toAddr"] = from_address, to_address
    # jamnntpd 1.3 drops the byte 0x8D (code page 437's "\u00ec") from every
    # article, as FidoNet's "soft" line end, and has no switch to keep it:
    # the served text is the base's without it.
    want = dict(want, text=want["text"].replace("\u00ec", ""))
    return ["%s %d: %s is %r, the base holds %r" % (group, number, key, value, want[key])
            for key, value in got.items() if value != want[key]]


def check_group(nntp, board, group, written, not_deleted):
    """Reads one group whole; returns what is wrong with it: with the group
    as a whole, then with single messages."""
    base = read_jam(board, group)
    problems = []
    live = {m["number"]: m for m in base["messages"] if not m["attribute"] & DELETED}
    deleted = [m["number"] for m in base["messages"] if m["attribute"] & DELETED]
    if (base["count"], len(live)) != (written, not_deleted):
        problems.append("%s: the base holds %d messages, %d not deleted; the report says %d, %d"
                        % (group, base["count"], len(live), written, not_deleted))
    status = nntp.command("GROUP " + group)
    m = re.match(rb"^211 (\d+) (\d+) (\d+) ", status)
    if not m:
        return problems + ["%s: GROUP answered %r" % (group, status)], []
    first, last = int(m.group(2)), int(m.group(3))
    if written and (first, last) != (1, written):
        problems.append("%s: the group holds articles %d to %d, %d messages were written"
                        % (group, first, last, written))
    served = {}
    refused = {}
    if written:
        for number, status, lines in nntp.articles(range(1, max(last, written) + 1)):
            if lines is None:
                refused[number] = status
            else:
                served[number] = lines
    if len(served) != not_deleted:
        missing = sorted(set(live) - set(served))
        listed = ", ".join(map(str, missing[:20])) + (
            " and %d more" % (len(missing) - 20) if len(missing) > 20 else "")
        problems.append("%s: %d articles served, the report counts %d messages not deleted%s"
                        % (group, len(served), not_deleted,
                           "; missing " + listed if missing else ""))
    messages = []
    for number in deleted:
        if number in served:
            messages.append("%s %d: a deleted message was served" % (group, number))
        elif not refused.get(number, b"").startswith(b"503"):
            messages.append("%s %d: a deleted message was answered %r"
                            % (group, number, refused.get(number)))
    for number, lines in sorted(served.items()):
        if number not in live:
            messages.append("%s %d: served, but the base holds no such live message"
                            % (group, number))
            continue
        messages += compare(group, number, live[number], lines)
    return problems, messages


def served_whole(board, damage=None):
    """Converts the board, serves its message directory with serve-jam and
    reads every base; returns what is wrong and the number of messages
    read. `damage` may change a copy of the directory first, which is
    served instead."""
    counts = convert(board)
    bases = sorted(counts)
    directory = board.host(board.telegard_messages)
    copy = None
    if damage:
        copy = tempfile.mkdtemp(prefix="korva-jam-damaged-")
        for name in os.listdir(directory):
            shutil.copyfile(os.path.join(directory, name), os.path.join(copy, name))
        damage(copy)
        directory = copy
    groups, messages = [], []
    try:
        with Server(directory) as server:
            # The settings a newsreader needs, each base a group.
            assert re.search(r"server +127\.0\.0\.1\n +port +%d\n" % server.port,
                             server.settings), server.settings
            listed = re.search(r"groups +(.*)", server.settings).group(1).split()
            assert set(bases) <= set(listed), (bases, server.settings)
            nntp = Nntp(server.port)
            try:
                for base in bases:
                    found = check_group(nntp, board, base, *counts[base])
                    groups += found[0]
                    messages += found[1]
            finally:
                nntp.close()
    finally:
        if copy:
            shutil.rmtree(copy, ignore_errors=True)
    return groups + messages, sum(written for written, _ in counts.values())


def assert_served_whole(board):
    started = time.time()
    problems, messages = served_whole(board)
    if problems:
        hint = ""
        with open(JAMNNTPD, "rb") as f:
            if f.read(5)[4:5] == b"\x02":  # a 64-bit ELF file
                hint = ("\n(%s is a 64-bit build: Debian's amd64 jamnntpd 1.3-1 reads JAM index "
                        "records as 16 bytes; use jamnntpd:i386)" % JAMNNTPD)
        shown = problems[:40] + (["... and %d more" % (len(problems) - 40)]
                                 if len(problems) > 40 else [])
        raise AssertionError("\n".join(shown) + hint)
    print("     %d messages read over NNTP in %.1f s" % (messages, time.time() - started))


def test_sample_board_served_by_jamnntpd():
    board = make_board()
    # Characters of code page 437 above 127 in every field (0x8D, "\u00ec", among
    # them: the base keeps it, jamnntpd drops it), a line that
    # starts with a dot and one that is a lone dot; and one more deleted
    # message, the last of its area.
    add_renegade_message(board, "GENERAL", "J\u00f6rg M\u00fcller", "\u00c5sa \u00d6berg",
                         "Caf\u00e9 \u00bd price \u2591\u2592\u2593",
                         ["\u2554\u2550\u2550\u2557 \u00a3 \u00a5 \u00df \u00e6\u00c6\u00e5",
                          # 0x8D, which FidoNet software may take for a soft line end
                          "cos\u00ec e poi",
                          ".a line with a dot", ".", "\u2518 the end"])
    add_renegade_message(board, "GENERAL", "bob", "All", "Spam again", ["BUY"], status=0x01)
    assert_served_whole(board)
    # The converted base holds the letter 0x8D as it stood.
    assert any("cos\u00ec e poi\r" in m["text"]
               for m in read_jam(board, "GENERAL")["messages"])


def test_medium_large_board_served_by_jamnntpd():
    assert_served_whole(make_board(*MEDIUM_BOARD))


def test_a_server_that_misreads_the_bases_is_caught():
    """The check itself: a server that sees half of every index (as the
    amd64 build does) and a changed byte in a text are reported."""

    def damage(copy):
        names = {name.lower(): name for name in os.listdir(copy)}
        for lower, name in names.items():
            if lower.endswith(".jdx"):
                path = os.path.join(copy, name)
                os.truncate(path, os.path.getsize(path) // 16 * 8)
        with open(os.path.join(copy, names["sysops.jdt"]), "r+b") as f:
            f.seek(60)
            changed = b"#" if f.read(1) != b"#" else b"*"
            f.seek(60)
            f.write(changed)

    problems, _ = served_whole(make_board(), damage)
    text = "\n".join(problems)
    assert "GENERAL: 4 articles served, the report counts 8 messages not deleted; " \
        "missing 5, 6, 8, 9" in text, text
    assert "SYSOPS 1: text is " in text or "SYSOPS 2: text is " in text, text
    assert "LIBRARY: the group holds articles 1 to 1, 2 messages were written" in text, text


if __name__ == "__main__":
    if not os.path.exists(JAMNNTPD):
        print("SKIPPED: no jamnntpd at %s, so the converted JAM bases were not served over "
              "NNTP (Debian: dpkg --add-architecture i386; apt-get update; "
              "apt-get install jamnntpd:i386)" % JAMNNTPD)
        # In CI the server is installed by .ci/run: a missing one is a failure
        # there, not a reason to pass without reading a single base.
        sys.exit(1 if os.environ.get("CI") else SKIPPED)
    run_tests(globals())
