"""The user list: USERS.DAT with a few hundred callers (more with --scale, or
--users on the large board).

Record 0 is Renegade's own (it holds no caller); the sysop is record 1. Names
come in every case a caller might type them, the dates are MM/DD/YY texts as
Renegade writes them, and the flag bits the conversion reads are set on a
share of the users. The records as written are left in board.user_records
(record 0 first) for tests to compare with.
"""

import datetime

from sampleboard.layouts import User
from sampleboard.records import Record

USER_SIZE = User.SIZE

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

# Bits of the flag bytes that the conversion carries over, and the ones that
# decide the Telegard access level (STATUS bits 4 and 7, SYSOP_LEVEL bit 0)
# and the record number (ACCOUNT_FLAGS bit 1).
CARRIED_BITS = {User.FLAGS: 0xF3, User.STATUS: 0x6B, User.OPTIONS: 0xF2,
                User.ACCOUNT_FLAGS: 0x97}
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
    r.set(User.NAME, name)
    r.set(User.REAL_NAME, real)
    r.set(User.PASSWORD, "PW%04d" % rnd.randrange(10000))
    r.set(User.PHONE, "358-9-%06d" % rnd.randrange(1000000))
    r.set(User.BIRTH_DATE, date_text(born))
    r.set(User.FIRST_ON, date_text(first_on))
    r.set(User.LAST_ON, date_text(last_on))
    r.set(User.STREET, "%d %s" % (rnd.randint(1, 200), rnd.choice(STREETS)))
    r.set(User.CITY_STATE, rnd.choice(CITIES))
    r.set(User.ZIP_CODE, "%05d" % rnd.randrange(100000))
    r.set(User.USER_DEFINED1, rnd.choice(COMPUTERS))
    r.set(User.USER_DEFINED2, rnd.choice(OCCUPATIONS))
    r.set(User.USER_DEFINED3, "Heard of us from " + rnd.choice(REFERRALS))
    r.set(User.NOTE, "Note: " + ("a long-time caller, always polite" if i % 3 else "new here"))
    r.set(User.EMULATION, "ANSI" if i % 5 else "AVATAR")
    for field, mask in CARRIED_BITS.items():
        r.set(field, rnd.randrange(256) & mask)
    level = rnd.choice([0, 0, 0x80, 0x10])           # STATUS bits 7 and 4
    r.set(User.STATUS, r.get(User.STATUS) | level)
    if i % 40 == 0:
        r.set(User.SYSOP_LEVEL, 1)                    # bit 0: the highest level
    if i % 25 == 7:
        r.set(User.ACCOUNT_FLAGS, r.get(User.ACCOUNT_FLAGS) | 0x02)
    r.set(User.AR_FLAGS, bytes(rnd.randrange(256) for _ in range(4)))
    r.set(User.SECURITY_LEVEL, rnd.choice([10, 20, 30, 50, 100]))
    for field in (User.TOTAL_TIME, User.UPLOADED_K, User.DOWNLOADED_K):
        r.set(field, rnd.randrange(2_000_000))
    for field in (User.TIME_TODAY, User.UPLOADS, User.DOWNLOADS, User.CALLS_TODAY, User.CALLS,
                  User.FEEDBACK, User.FILE_POINTS, User.TIME_BANK_ADDED):
        r.set(field, rnd.randrange(5000))
    r.set(User.PUBLIC_POSTS, rnd.randrange(3000))
    r.set(User.PRIVATE_POSTS, rnd.randrange(3000))
    r.set(User.TIME_BANK, rnd.randrange(65536))
    for field in (User.LINE_LENGTH, User.PAGE_LENGTH, User.LAST_MESSAGE_AREA, User.LAST_FILE_AREA,
                  User.DOWNLOAD_SECURITY, User.EXPIRY, User.SEX):
        r.set(field, rnd.randrange(256))
    r.set(User.ARCHIVER, rnd.choice([1, 1, 1, 2, 3, 7, 0]))    # 0: no archiver chosen
    r.set(User.COLOUR_SCHEME, rnd.randrange(4))
    r.set(User.EXPERT, rnd.randrange(2))
    uploads, downloads = rnd.randrange(20000), rnd.randrange(40000)
    r.set(User.CREDIT, uploads)
    r.set(User.DEBIT, downloads)                      # often more than the credit
    r.set(User.LAST_CALL, unix(last_on) + rnd.randrange(86400))
    r.set(User.TIME_ON_LAST_CALL, rnd.randrange(3))
    return r


def user_records(rnd, count):
    """Renegade's own record 0, then `count` callers, the sysop first."""
    yield Record(USER_SIZE)
    for i in range(1, count + 1):
        name = "Lars Korva" if i == 1 else caller_name(i)
        r = user_record(rnd, i, name)
        if i == 1:
            r.set(User.SECURITY_LEVEL, 255)
            r.set(User.SYSOP_LEVEL, 1)
            r.set(User.STATUS, r.get(User.STATUS) | 0x90)
            r.set(User.ACCOUNT_FLAGS, r.get(User.ACCOUNT_FLAGS) & ~0x02)
        if i == 2:
            # A caller who has posted more than a 16-bit counter holds.
            r.set(User.PUBLIC_POSTS, 65535)
            r.set(User.PRIVATE_POSTS, 1)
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
