"""The user list: USERS.DAT with a few hundred callers (more with --scale, or
--users on the large board).

Record 0 is Renegade's own (it holds no caller); the sysop is record 1. Names
come in every case a caller might type them, the dates are MM/DD/YY texts as
Renegade writes them, and the flag bits the conversion reads are set on a
share of the users. The records as written are left in board.user_records
(record 0 first) for tests to compare with.
"""

import datetime

from sampleboard.records import Record

USER_SIZE = 1567

FIRST = ["john", "mary", "Paul", "ANN", "lars", "Jenny", "mark", "Eeva", "tom", "Susan",
         "kari", "PEKKA", "linda", "Mika", "anna-liisa", "bob", "Dave", "ritva", "Joe", "kim"]
LAST = ["smith", "o'neil", "Hansen", "KORHONEN", "virtanen", "Lee", "mcdonald", "Nieminen",
        "brown", "Makela", "JONES", "lahtinen", "van der berg", "Wilson", "heikkinen"]
HANDLES = ["DARK AVENGER", "the wanderer", "mIxEd CaSe UsEr", "Night Owl", "zero cool",
           "THE SYSOP'S CAT", "captain crunch", "Phreak-o-matic", "modem maniac", "Acid Burn"]
STREETS = ["Main St", "Mannerheimintie", "Elm Ave", "Hameenkatu", "Oak Rd", "Aleksanterinkatu"]
CITIES = ["Helsinki, FI", "Tampere, FI", "Calgary, AB", "Espoo, FI", "Boston, MA", "Turku, FI"]
COMPUTERS = ["386DX-40", "486DX2-66", "Pentium 90", "Amiga 1200", "286-12", "486SX-25"]
OCCUPATIONS = ["Student", "Programmer", "Teacher", "Nurse", "Retired", "Engineer"]
REFERRALS = ["a friend", "BBS list", "FidoNet", "the newspaper", "another board"]

# Bits of bytes 370 to 374 that the conversion carries over, and the ones
# that decide the Telegard access level (371.4, 371.7, 374.0) and the record
# number (373.1).
CARRIED_BITS = {370: 0xF3, 371: 0x6B, 372: 0xF2, 373: 0x97}
TODAY = datetime.date(1996, 3, 20)


def date_text(day):
    return day.strftime("%m/%d/%y")


def unix(day):
    return int((datetime.datetime(day.year, day.month, day.day) -
                datetime.datetime(1970, 1, 1)).total_seconds())


def caller_name(i):
    """A different name for every caller: a handle for every seventh, else a
    first and last name (each pair comes once in 60), numbered after that."""
    if i % 7 == 3:
        return HANDLES[i // 7 % len(HANDLES)] + ("" if i < 70 else " %d" % i)
    name = FIRST[i * 7 % len(FIRST)] + " " + LAST[i * 11 % len(LAST)]
    return name if i < 60 else name + " %d" % i


def user_record(rnd, i, name):
    r = Record(USER_SIZE)
    real = name if i % 7 != 3 else rnd.choice(FIRST) + " " + rnd.choice(LAST)
    first_on = datetime.date(1991, 1, 1) + datetime.timedelta(rnd.randint(0, 1800))
    last_on = min(TODAY, first_on + datetime.timedelta(rnd.randint(0, 900)))
    born = datetime.date(1940, 1, 1) + datetime.timedelta(rnd.randint(0, 365 * 40))
    r.text(0, 36, name)
    r.text(37, 36, real)
    r.text(74, 20, "PW%04d" % rnd.randrange(10000))
    r.text(95, 12, "358-9-%06d" % rnd.randrange(1000000))
    r.text(108, 8, date_text(born))
    r.text(117, 8, date_text(first_on))
    r.text(126, 8, date_text(last_on))
    r.text(135, 30, "%d %s" % (rnd.randint(1, 200), rnd.choice(STREETS)))
    r.text(166, 30, rnd.choice(CITIES))
    r.text(197, 10, "%05d" % rnd.randrange(100000))
    r.text(208, 35, rnd.choice(COMPUTERS))
    r.text(244, 35, rnd.choice(OCCUPATIONS))
    r.text(280, 35, "Heard of us from " + rnd.choice(REFERRALS))
    r.text(316, 44, "Note: " + ("a long-time caller, always polite" if i % 3 else "new here"))
    r.text(361, 8, "ANSI" if i % 5 else "AVATAR")
    for offset, mask in CARRIED_BITS.items():
        r.u8(offset, rnd.randrange(256) & mask)
    level = rnd.choice([0, 0, 0x80, 0x10])           # 371.7 and 371.4
    r.u8(371, r.bytes[371] | level)
    if i % 40 == 0:
        r.u8(374, 1)                                  # 374.0: the highest level
    if i % 25 == 7:
        r.u8(373, r.bytes[373] | 0x02)                # 373.1
    r.raw(375, bytes(rnd.randrange(256) for _ in range(4)))
    r.u8(404, rnd.choice([10, 20, 30, 50, 100]))
    for offset in (405, 409, 413):
        r.u32(offset, rnd.randrange(2_000_000))
    for offset in (417, 423, 425, 427, 429, 435, 437, 441):
        r.u16(offset, rnd.randrange(5000))
    r.u16(431, rnd.randrange(3000))
    r.u16(433, rnd.randrange(3000))
    r.u16(439, rnd.randrange(65536))
    for offset in (444, 445, 446, 447, 449, 450, 451):
        r.u8(offset, rnd.randrange(256))
    r.u8(1542, rnd.choice([1, 1, 1, 2, 3, 7, 0]))    # 0: no archiver chosen
    r.u8(1543, rnd.randrange(4))
    r.u8(1548, rnd.randrange(2))
    uploads, downloads = rnd.randrange(20000), rnd.randrange(40000)
    r.u32(1551, uploads)
    r.u32(1555, downloads)                            # often more than the uploads
    r.i32(1559, unix(last_on) + rnd.randrange(86400))
    r.u8(1563, rnd.randrange(3))
    return r


def user_records(rnd, count):
    """Renegade's own record 0, then `count` callers, the sysop first."""
    yield Record(USER_SIZE)
    for i in range(1, count + 1):
        name = "Lars Korva" if i == 1 else caller_name(i)
        r = user_record(rnd, i, name)
        if i == 1:
            r.u8(404, 255)
            r.u8(374, 1)
            r.u8(371, r.bytes[371] | 0x90)
            r.u8(373, r.bytes[373] & ~0x02)
        if i == 2:
            # A caller who has posted more than a 16-bit counter holds.
            r.u16(431, 65535)
            r.u16(433, 1)
        yield r


def build(board):
    if board.sizes is not None:
        return build_large(board)
    records = list(user_records(board.random, 300 * board.scale))
    board.user_records = [bytes(r) for r in records]
    board.write(board.renegade_data + "USERS.DAT", b"".join(board.user_records))


def build_large(board):
    """The large board's list, written a thousand records at a time and not
    kept (board.user_count says how many callers it holds)."""
    board.user_count = board.sizes.users
    board.totals["users"] = board.user_count
    with open(board.host(board.renegade_data + "USERS.DAT"), "wb") as f:
        chunk = []
        for r in user_records(board.random, board.user_count):
            chunk.append(bytes(r))
            if len(chunk) == 1000:
                f.write(b"".join(chunk))
                chunk.clear()
        f.write(b"".join(chunk))
