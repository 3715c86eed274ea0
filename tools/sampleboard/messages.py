"""The Renegade message areas: MBASES.DAT and each area's .HDR and .DAT base.

Areas of all three kinds (local, echomail, netmail), private mail in EMAIL,
a few deleted messages, one message of nearly 64 KB, an empty area and an
area whose base files are missing. What was written is kept on the board as
board.message_areas (the e-mail area first) for the tests to compare with.
"""

import datetime
import struct

from sampleboard.records import Record

HEADER_SIZE = 326
AREA_SIZE = 272

# messageStatus bits
DELETED, SENT, NETMAIL, PRIVATE = 0x01, 0x02, 0x20, 0x40
# netAttributes bits (the FidoNet attribute word)
NET_PRIVATE, NET_CRASH, NET_FILE, NET_TRANSIT = 0x0001, 0x0002, 0x0010, 0x0020
NET_ORPHAN, NET_KILL, NET_LOCAL, NET_HOLD, NET_FREQ = 0x0040, 0x0080, 0x0100, 0x0200, 0x0800

LOCAL, ECHOMAIL, NETMAIL_AREA = 0, 1, 2

BOARD_ADDRESS = (1, 234, 5, 0)

PEOPLE = [
    "sysop", "Mark Hansen", "DARK AVENGER", "jenny o'neil", "Lars Korva",
    "the wanderer", "Paul Smith", "mIxEd CaSe UsEr", "Ann-Marie Lee", "bob",
]

TOPICS = [
    ("Welcome to the board", ["Welcome, everyone!", "", "Please read the rules in the bulletins."]),
    ("New file area", ["I have opened a new file area for ANSI art.",
                       "Upload your best work there."]),
    ("Modem trouble", ["My 14.4 keeps dropping carrier after a minute.",
                       "Anyone seen this with a USR Sportster?"]),
    ("Re: Modem trouble", ["> Anyone seen this with a USR Sportster?", "",
                           "Try ATS10=50 and turn off call waiting."]),
    ("Door games", ["Is Legend of the Red Dragon coming back?", "^3LORD^0 rules!"]),
    ("Sysop meeting", ["The next meeting is Saturday at the pizza place.", "",
                       "Bring disks."]),
    ("Colour codes", ["This line has |14pipe|07 and ^5caret^0 codes that stay as they are."]),
    ("Empty lines", ["", "", "There were two empty lines above.", ""]),
]


def fido_date(when):
    # UnixTime counts local wall-clock seconds with no zone shift.
    moment = datetime.datetime(1970, 1, 1) + datetime.timedelta(seconds=when)
    return moment.strftime("%d %b %y  %H:%M:%S")


def stored(lines):
    """A text as Renegade stores it: each line a length byte and its characters."""
    out = bytearray()
    for line in lines:
        raw = line.encode("cp437") if isinstance(line, str) else bytes(line)
        assert len(raw) <= 255
        out.append(len(raw))
        out += raw
    return bytes(out)


class Base:
    """One Renegade message base being written."""

    def __init__(self, name):
        self.name = name
        self.headers = []
        self.text = bytearray()
        self.messages = []

    def add(self, sender, receiver, subject, lines, when, status=0, second_name="",
            net_attributes=0, orig=(0, 0, 0, 0), dest=(0, 0, 0, 0)):
        h = Record(HEADER_SIZE)
        body = stored(lines)
        assert len(body) <= 0xFFFF
        h.text(3, 36, sender)
        h.text(40, 36, second_name)
        h.raw(114, struct.pack("<4H", *orig))
        h.text(125, 36, receiver)
        h.raw(236, struct.pack("<4H", *dest))
        h.i32(244, len(self.text) + 1)
        h.u16(248, len(body))
        h.i32(252, when)
        h.u8(257, status)
        h.text(260, 40, subject)
        h.text(301, 19, fido_date(when))
        h.u16(322, net_attributes)
        self.headers.append(h)
        self.text += body
        converted = b"".join(
            (line.encode("cp437") if isinstance(line, str) else bytes(line)) + b"\r"
            for line in lines)
        self.messages.append({
            "from": sender, "to": receiver, "subject": subject, "second_name": second_name,
            "text": converted, "status": status, "net_attributes": net_attributes,
            "orig": orig, "dest": dest, "date": when,
        })

    def write(self, board):
        board.write(board.renegade_messages + self.name + ".HDR",
                    b"".join(bytes(h) for h in self.headers))
        board.write(board.renegade_messages + self.name + ".DAT", bytes(self.text))


def area_record(name, base, kind, rnd):
    r = Record(AREA_SIZE)
    r.text(0, 40, name)
    r.text(41, 8, base)
    r.text(50, 40, "C:\\RG\\MSGS\\")
    r.text(91, 20, "s10")
    r.text(112, 20, "s20")
    r.text(154, 20, "s255")
    r.u16(175, 500)                  # the most messages kept
    r.u8(177, rnd.randrange(0, 3))
    r.u8(199, rnd.choice([0x00, 0x02, 0x10, 0x1B]))
    r.u8(200, rnd.choice([0x00, 0x02, 0x08]))
    r.u16(201, kind)
    if kind != LOCAL:
        r.text(203, 50, "The Korva Test Board - Helsinki (1:234/5)")
    r.u8(255, 1)
    r.u8(256, 3)
    r.u8(257, 9)
    r.u8(258, 7)
    r.u16(259, 1)
    return r


def echo_lines(rnd, lines, serial):
    return (["\x01MSGID: 1:234/5 %08x" % serial, "\x01PID: Renegade 10-05"] + lines +
            ["", "--- Renegade v10-05 Exp",
             " * Origin: The Korva Test Board - Helsinki (1:234/5)",
             "SEEN-BY: 234/5 %d" % rnd.randrange(6, 99), "\x01PATH: 234/5"])


def build(board):
    rnd = board.random
    start = 800_000_000  # 1995-05-09
    clock = [start]

    def tick():
        clock[0] += rnd.randrange(600, 86_400)
        return clock[0]

    def person():
        return rnd.choice(PEOPLE)

    bases = []
    areas = []  # (record, base name, files written)

    # Private mail.
    email = Base("EMAIL")
    for i in range(4 * board.scale):
        topic = TOPICS[i % len(TOPICS)]
        email.add(person(), person(), topic[0], topic[1], tick(), status=PRIVATE)
    email.add("Mark Hansen", "sysop", "Deleted note", ["Please ignore."], tick(),
              status=PRIVATE | DELETED)
    email.add("sysop", "Remote Sysop", "Netmail from the e-mail base", ["Hello over the net."],
              tick(), status=NETMAIL | SENT | PRIVATE, net_attributes=NET_PRIVATE | NET_LOCAL,
              orig=BOARD_ADDRESS, dest=(2, 100, 5, 0))
    bases.append(email)

    def public(name, base, kind, fill):
        b = Base(base)
        fill(b)
        bases.append(b)
        areas.append((area_record(name, base, kind, rnd), b))

    def general(b):
        for i in range(6 * board.scale):
            topic = TOPICS[i % len(TOPICS)]
            b.add(person(), "All" if i % 3 else person(), topic[0], topic[1], tick(),
                  second_name="Alias %d" % i if i % 4 == 0 else "")
        b.add("bob", "All", "Spam", ["BUY NOW"], tick(), status=DELETED)
        b.add("paul smith", "all", "Second try", ["Sorry about the spam."], tick(), status=SENT)
        b.add("Ann-Marie Lee", "SYSOP", "Private in public", ["Only for you."], tick(),
              status=PRIVATE)

    def long_one(b):
        lines = []
        n = 0
        while True:
            line = "Line %05d of the longest message on the board; it goes on and on." % n
            if len(stored(lines + [line])) > 65_500:
                break
            lines.append(line)
            n += 1
        b.add("Lars Korva", "All", "The whole manual", ["Here it is, all of it:"] + lines,
              tick())
        b.add("Paul Smith", "Lars Korva", "Re: The whole manual", ["Thanks, that was long."],
              tick())

    def echo(b):
        for i in range(5 * board.scale):
            topic = TOPICS[(i + 3) % len(TOPICS)]
            b.add(person(), "All", topic[0], echo_lines(rnd, topic[1], 0x1000 + i), tick(),
                  status=SENT)
        b.add("DARK AVENGER", "All", "Flame", echo_lines(rnd, ["You are all wrong."], 0x2000),
              tick(), status=SENT | DELETED)

    def netmail(b):
        b.add("sysop", "Hub Coordinator", "Node list update",
              ["\x01INTL 1:1/0 1:234/5", "Please add my new number."], tick(),
              status=NETMAIL | SENT, net_attributes=NET_LOCAL | NET_KILL | NET_CRASH,
              orig=BOARD_ADDRESS, dest=(1, 1, 0, 0))
        b.add("Remote Sysop", "sysop", "Re: Hello", ["Got your note."], tick(),
              status=NETMAIL, net_attributes=NET_PRIVATE | NET_TRANSIT,
              orig=(2, 100, 5, 0), dest=BOARD_ADDRESS)
        b.add("sysop", "Files Bot", "FILES", ["Requesting FILES."], tick(),
              status=NETMAIL, net_attributes=NET_FREQ | NET_HOLD | NET_FILE | NET_ORPHAN,
              orig=BOARD_ADDRESS, dest=(1, 234, 10, 3))
        b.add("sysop", "Nobody", "Withdrawn", ["Never mind."], tick(),
              status=NETMAIL | DELETED, net_attributes=NET_LOCAL,
              orig=BOARD_ADDRESS, dest=(1, 234, 11, 0))

    public("^1General ^3Chat", "GENERAL", LOCAL, general)
    public("FidoNet ^5Sysops^0 Echo", "SYSOPS", ECHOMAIL, echo)
    public("NetMail", "NETMAIL", NETMAIL_AREA, netmail)
    public("The Library", "LIBRARY", LOCAL, long_one)
    public("Quiet Corner", "QUIET", LOCAL, lambda b: None)
    # An area whose base files are missing: listed, never written.
    areas.append((area_record("Lost Area", "LOSTBASE", LOCAL, rnd), None))

    for b in bases:
        b.write(board)
    board.write(board.renegade_data + "MBASES.DAT", b"".join(bytes(r) for r, _ in areas))

    board.message_areas = [{"name": "Private Messages", "base": "EMAIL", "kind": None,
                            "messages": email.messages, "files": True}]
    for record, b in areas:
        board.message_areas.append({
            "name": bytes(record.bytes[1:1 + record.bytes[0]]).decode("cp437"),
            "base": bytes(record.bytes[42:42 + record.bytes[41]]).decode("cp437"),
            "kind": struct.unpack_from("<H", record.bytes, 201)[0],
            "messages": b.messages if b else [],
            "files": b is not None,
        })
