"""The Renegade message areas: MBASES.DAT and each area's .HDR and .DAT base.

Areas of all three kinds (local, echomail, netmail), private mail in EMAIL,
a few deleted messages, one message of nearly 64 KB, an empty area and an
area whose base files are missing. What was written is kept on the board as
board.message_areas (the e-mail area first) for the tests to compare with.

The large board (--message-areas, --messages-per-area, --message-size,
--long-every) has local, echomail and netmail areas of generated messages
whose texts come from a pool made at the start, and is written area by area,
a thousand messages at a time, and not kept.
"""

import datetime

from sampleboard.layouts import MessageArea, MessageHeader, address
from sampleboard.records import Record

HEADER_SIZE = MessageHeader.SIZE
AREA_SIZE = MessageArea.SIZE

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


def header_record(sender, receiver, subject, position, length, when, status=0, second_name="",
                  net_attributes=0, orig=(0, 0, 0, 0), dest=(0, 0, 0, 0)):
    """A header record for a text of `length` bytes at `position` (from 1)."""
    h = Record(HEADER_SIZE)
    assert length <= 0xFFFF
    h.set(MessageHeader.SENDER_NAME, sender)
    h.set(MessageHeader.SENDER_SECOND_NAME, second_name)
    h.set(MessageHeader.SENDER_ADDRESS, address(*orig))
    h.set(MessageHeader.RECEIVER_NAME, receiver)
    h.set(MessageHeader.RECEIVER_ADDRESS, address(*dest))
    h.set(MessageHeader.TEXT_POSITION, position)
    h.set(MessageHeader.TEXT_LENGTH, length)
    h.set(MessageHeader.DATE_WRITTEN, when)
    h.set(MessageHeader.MESSAGE_STATUS, status)
    h.set(MessageHeader.SUBJECT, subject)
    h.set(MessageHeader.ORIGIN_DATE, fido_date(when))
    h.set(MessageHeader.NET_ATTRIBUTES, net_attributes)
    return h


class Base:
    """One Renegade message base being written."""

    def __init__(self, name):
        self.name = name
        self.headers = []
        self.text = bytearray()
        self.messages = []

    def add(self, sender, receiver, subject, lines, when, status=0, second_name="",
            net_attributes=0, orig=(0, 0, 0, 0), dest=(0, 0, 0, 0)):
        body = stored(lines)
        self.headers.append(header_record(sender, receiver, subject, len(self.text) + 1,
                                          len(body), when, status, second_name,
                                          net_attributes, orig, dest))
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
    r.set(MessageArea.AREA_NAME, name)
    r.set(MessageArea.BASE_FILE_NAME, base)
    r.set(MessageArea.BASE_PATH, "C:\\RG\\MSGS\\")
    r.set(MessageArea.ACCESS, "s10")
    r.set(MessageArea.POST_ACCESS, "s20")
    r.set(MessageArea.SYSOP_ACCESS, "s255")
    r.set(MessageArea.MAX_MESSAGES, 500)
    r.set(MessageArea.ANONYMOUS, rnd.randrange(0, 3))
    r.set(MessageArea.AREA_FLAGS, rnd.choice([0x00, 0x02, 0x10, 0x1B]))
    r.set(MessageArea.AREA_FLAGS2, rnd.choice([0x00, 0x02, 0x08]))
    r.set(MessageArea.AREA_KIND, kind)
    if kind != LOCAL:
        r.set(MessageArea.ORIGIN, "The Korva Test Board - Helsinki (1:234/5)")
    r.set(MessageArea.QUOTE_COLOUR, 1)
    r.set(MessageArea.TEXT_COLOUR, 3)
    r.set(MessageArea.ORIGIN_COLOUR, 9)
    r.set(MessageArea.AKA, 7)
    r.set(MessageArea.MESSAGE_LIMIT, 1)
    return r


def echo_lines(rnd, lines, serial):
    return (["\x01MSGID: 1:234/5 %08x" % serial, "\x01PID: Renegade 10-05"] + lines +
            ["", "--- Renegade v10-05 Exp",
             " * Origin: The Korva Test Board - Helsinki (1:234/5)",
             "SEEN-BY: 234/5 %d" % rnd.randrange(6, 99), "\x01PATH: 234/5"])


def build(board):
    if board.sizes is not None:
        return build_large(board)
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
            "name": record.get(MessageArea.AREA_NAME).decode("cp437"),
            "base": record.get(MessageArea.BASE_FILE_NAME).decode("cp437"),
            "kind": record.get(MessageArea.AREA_KIND),
            "messages": b.messages if b else [],
            "files": b is not None,
        })


# The large board.

WORDS = ("the a modem board file echo node sysop upload download baud carrier door game "
         "message net zone point mail packet tosser reader editor menu screen colour "
         "ansi prompt archive drive disk manual version patch caller night week").split()
LONG_TEXT = 61_440  # about 60 KB


def text_line(rnd):
    words = []
    width = rnd.randint(20, 78)
    while sum(len(w) + 1 for w in words) < width:
        words.append(rnd.choice(WORDS))
    return " ".join(words)[:78]


def pool_text(rnd, target, kludges):
    """Stored lines of about `target` bytes (never more than 65,535)."""
    lines = ["\x01MSGID: 1:234/5 %08x" % rnd.getrandbits(32), "\x01PID: Renegade 10-05"] \
        if kludges else []
    tail = ["", "--- Renegade v10-05 Exp",
            " * Origin: The Korva Test Board - Helsinki (1:234/5)"] if kludges else []
    size = len(stored(lines + tail))
    while size < target:
        line = "" if rnd.random() < 0.1 else ("> " if rnd.random() < 0.2 else "") + \
            text_line(rnd)
        if size + len(line) + 1 > 0xFFFF:
            break
        lines.append(line)
        size += len(line) + 1
    return stored(lines + tail)


def text_pool(board):
    """Texts for the large board: 256 ordinary ones for each kind of area
    (with and without echomail kludges) whose sizes average out, with the
    long ones, at --message-size, and four long ones of each kind."""
    sizes, rnd = board.sizes, board.random
    share = 1.0 / sizes.long_every if sizes.long_every > 0 else 0.0
    mean = max(40, int((sizes.message_size - share * LONG_TEXT) / (1 - share)))
    spread = min(mean - 20, 1000)
    pool = {}
    for kludges in (False, True):
        ordinary = [pool_text(rnd, rnd.randint(mean - spread, mean + spread), kludges)
                    for _ in range(256)]
        long_ones = [pool_text(rnd, LONG_TEXT + rnd.randint(-2000, 2000), kludges)
                     for _ in range(4)]
        pool[kludges] = (ordinary, long_ones)
    return pool


def large_area(board, a, pool, names):
    """Message area `a` of the large board: every tenth a netmail area, the
    others local and echomail by turns; written to MSGS\\MA<n>.HDR and .DAT."""
    sizes, rnd = board.sizes, board.random
    number = a + 1
    kind = NETMAIL_AREA if a % 10 == 9 else (ECHOMAIL if a % 2 else LOCAL)
    base = "MA%03d" % number
    title = {LOCAL: "^1Local ^3Chat", ECHOMAIL: "^5Echo ^3Conference",
             NETMAIL_AREA: "NetMail"}[kind]
    record = area_record("%s %d" % (title, number), base, kind, rnd)
    count = write_large_base(board, base, sizes.messages_per_area, pool[kind == ECHOMAIL], names,
                             kind)
    return record, count


def write_large_base(board, base, count, texts, names, kind=LOCAL, private=False):
    sizes, rnd = board.sizes, board.random
    ordinary, long_ones = texts
    clock = 500_000_000  # 1985-11-05
    step = max(1, 2 * 315_000_000 // max(count, 1))  # ten years across the area
    position = 1
    stats = board.totals
    with open(board.host(board.renegade_messages + base + ".HDR"), "wb") as headers, \
            open(board.host(board.renegade_messages + base + ".DAT"), "wb") as text:
        head_chunk, text_chunk = [], []
        for i in range(count):
            clock += rnd.randrange(1, step)
            long_one = sizes.long_every > 0 and i % sizes.long_every == sizes.long_every // 2
            body = rnd.choice(long_ones if long_one else ordinary)
            status = PRIVATE if private else (SENT if kind == ECHOMAIL else 0)
            if i % 50 == 7:
                status |= DELETED
            if i % 23 == 5:
                status |= PRIVATE
            sender, receiver = rnd.choice(names), "All" if i % 3 else rnd.choice(names)
            subject = TOPICS[i % len(TOPICS)][0] if i % 5 else "Re: message %d" % (i - 1)
            extra = {}
            if kind == NETMAIL_AREA:
                status |= NETMAIL
                extra = dict(net_attributes=(NET_LOCAL | NET_KILL) if i % 2 else NET_PRIVATE,
                             orig=BOARD_ADDRESS, dest=(1 + i % 4, 100 + i % 300, i % 50, 0))
            head_chunk.append(bytes(header_record(
                sender, receiver, subject, position, len(body), clock, status,
                "Alias %d" % i if i % 4 == 0 else "", **extra)))
            text_chunk.append(body)
            position += len(body)
            stats["messages"] = stats.get("messages", 0) + 1
            stats["deleted_messages"] = stats.get("deleted_messages", 0) + bool(status & DELETED)
            stats["long_messages"] = stats.get("long_messages", 0) + long_one
            if len(head_chunk) == 1000 or i == count - 1:
                headers.write(b"".join(head_chunk))
                text.write(b"".join(text_chunk))
                head_chunk.clear()
                text_chunk.clear()
    stats["text_bytes"] = stats.get("text_bytes", 0) + position - 1
    return count


def build_large(board):
    sizes = board.sizes
    pool = text_pool(board)
    names = PEOPLE + ["User Number %d" % n for n in range(1, 91)]
    email_count = max(1, sizes.messages_per_area // 10)
    write_large_base(board, "EMAIL", email_count, pool[False], names, private=True)
    records = [large_area(board, a, pool, names)[0] for a in range(sizes.message_areas)]
    board.write(board.renegade_data + "MBASES.DAT", b"".join(bytes(r) for r in records))
    board.message_areas = None
    board.totals["message_areas"] = len(records)
    board.totals["email_messages"] = email_count
