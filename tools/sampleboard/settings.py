"""The system settings of RENEGADE.DAT, as a sysop's set-up leaves them, and a
SYSTEM.DAT in the Telegard data directory for the conversion to update.

Every RENEGADE.DAT byte the configuration stage reads gets a value here:
directories, the board's name and sysop, access texts, the numeric settings,
the seven 512-byte security tables, the network addresses and the SYSTEM.DAT
bytes. What was set is left in board.settings for tests to compare with, and
the Telegard SYSTEM.DAT records as written in board.telegard_system.
"""

from sampleboard.layouts import Config as C, address
from sampleboard.records import Record
from sampleboard.telegard_layouts import System

BBS_NAME = "The Korva Test Board"
SYSOP_NAME = "Lars Korva"
BBS_PHONE = "358-9-555012"
ORIGIN = "The Korva Test Board - Helsinki, Finland (1:234/5) - since 1991"  # 50 arrive
ADDRESSES = [(1, 234, 5, 0), (2, 221, 10, 0), (1, 234, 5, 1), (21, 1, 111, 0)]

# Directories and other texts.
TEXTS = [
    (C.NETMAIL_PATH, "C:\\RG\\NETMAIL\\"),
    (C.LOGS_PATH, "C:\\RG\\LOGS\\"),
    (C.TEMP_PATH, "C:\\RG\\TEMP\\"),
    (C.BBS_NAME, BBS_NAME),
    (C.BBS_PHONE, BBS_PHONE),
    (C.SYSOP_NAME, SYSOP_NAME),
    (C.SYSOP_PASSWORD, "KORVAPW"),
    (C.NEW_USER_PASSWORD, "NEWUSER"),
    (C.GUEST_USER, "GUEST"),
    (C.INBOUND_PATH, "C:\\FD\\INBOUND\\"),
    (C.UPLOAD_PATH, "C:\\RG\\FILES\\UPLOADS\\INCOMING\\FROM-THE-NETWORK\\"),  # 40 kept
    (C.MISC_PATH, "C:\\RG\\MISC\\"),
    (C.BBS_LIST_NAME, "KORVA"),
    (C.BBS_LIST_TEXT, "BBSLIST.TXT - the list of boards in the 358 area"),    # 8 kept
    (C.NEW_FILES_NAME, "NEWFILES"),
    (C.ALL_FILES_NAME, "ALLFILES.ZIP"),
    (C.DOOR_PATH, "C:\\RG\\DOORS\\"),
    (C.ORIGIN, ORIGIN),                   # up to the network flag bytes
]

# The access texts (20 characters each).
ACCESS = {
    C.SYSOP_ACCESS: "s255", C.CO_SYSOP_ACCESS: "s250", C.MESSAGE_SYSOP_ACCESS: "s100",
    C.USER_EDIT_ACCESS: "s30", C.CHANGE_VOTE_ACCESS: "s20", C.POST_ACCESS: "s50",
    C.ANONYMOUS_POST_ACCESS: "s60", C.ANONYMOUS_EMAIL_ACCESS: "s200",
    C.SEE_ANONYMOUS_ACCESS: "s250", C.NETMAIL_ACCESS: "s255", C.NETMAIL_CRASH_ACCESS: "s240",
    C.FILE_VALIDATE_ACCESS: "s20fv", C.DOWNLOAD_ACCESS: "s100",
}

NUMBERS = {
    C.MAX_PRIVATE_POSTS: 3, C.MAX_FEEDBACK: 1, C.MAX_PUBLIC_POSTS: 10, C.MAX_CHAT_PAGES: 5,
    C.MAX_WAITING: 1, C.BACK_SYSOP_LOGS: 60, C.EVENT_WARNING: 5, C.WINDOW_COLOUR: 2,
    C.MAX_LOGON_TRIES: 1, C.SYSOP_COLOUR: 3, C.USER_COLOUR: 20, C.SLOG_TYPE: 1,
    C.TIMEOUT_BELL: 15, C.TIMEOUT: 30, C.CO_SYSOP_MAX_WAITING: 2, C.SCREEN_SIZE: 80,
    C.SWAP_SHELL: 1, C.SWAP_SHELL_TYPE: 25, C.MAX_MASS_MAIL: 40, C.MAX_BATCH_FILES: 20,
    C.MAX_UPLOAD_BATCH: 10, C.FILE_CREDIT_RATIO: 30, C.USE_FILE_CREDITS: 1,
    C.NEW_USER_APPLICATION: 1, C.CLOSED_SYSTEM: 0,  # the three-way choice gives 1
    C.NEW_USER_SECURITY: 45, C.NEW_USER_DOWNLOAD_SECURITY: 200, C.NEW_USER_LINES: 3,
    C.NEW_USER_EXPIRY: 7, C.NEW_USER_FLAGS: 2,
    C.LOCAL_SECURITY: 0,       # an inverted flag: Telegard gets 1
    C.SYSOP_CHAT: 30,          # into each of eight bytes
    C.CHAT_PORT: 2, C.NETWORK_LOCK: 1,
    C.SYSTEM_VERSION: 14, C.SYSTEM_REVISION: 3,
    C.NETWORK_FLAGS: 0x82,     # bits 1 and 7
    C.NETWORK_FLAGS2: 0x02,    # bit 1
    C.MAX_BAUD: 38400, C.MIN_BAUD: 2400, C.MIN_RESUME: 1000, C.MAX_QUOTE_LINES: 300,
    C.NEW_USER_CREDIT: 512, C.NEW_USER_TIME: 60, C.NETWORK_NODE: 234,
    C.MIN_SPACE: 1_048_576, C.SYSTEM_CALLS: 12_345,
}


def security_tables():
    """The seven tables, 256 entries each for security levels 0 to 255:
    bytes tables copied whole, and 16-bit tables of which Telegard keeps the
    low byte (the sysop's 400 minutes a day become 144)."""
    minutes = [0] + [min(10 + 2 * level, 400) for level in range(1, 256)]
    calls = [0] + [1 + level // 25 for level in range(1, 256)]
    ratio = [level // 10 for level in range(256)]
    post = [min(level * 2, 999) for level in range(256)]
    return [
        (C.DOWNLOAD_RATIO, bytes(min(level, 255) for level in range(256)) * 2),
        (C.TIME_ALLOWED, minutes),
        (C.CALLS_ALLOWED, calls),
        (C.DOWNLOAD_K_RATIO, bytes((level * 3) & 0xFF for level in range(512))),
        (C.POST_RATIO, ratio),
        (C.DOWNLOADS_ONE_DAY, post),
        (C.DOWNLOAD_K_ONE_DAY, bytes((255 - level) & 0xFF for level in range(512))),
    ]


def build(board):
    cfg = board.renegade
    for field, value in TEXTS + list(ACCESS.items()) + list(NUMBERS.items()):
        cfg.set(field, value)
    for field, table in security_tables():
        if isinstance(table, bytes):
            cfg.set(field, table)
        else:
            cfg.set(field, b"".join(value.to_bytes(2, "little") for value in table))
    cfg.set(C.ADDRESSES, b"".join(address(*a) for a in ADDRESSES))
    board.settings = {
        "bbs_name": BBS_NAME, "sysop_name": SYSOP_NAME, "phone": BBS_PHONE,
        "origin": ORIGIN, "addresses": ADDRESSES,
    }

    # SYSTEM.DAT as Telegard keeps it: two records of 408 bytes with its own
    # counters; the conversion replaces the first.
    records = []
    for n in range(2):
        r = Record(System.SIZE)
        r.set(System.KIND, 2)
        for offset in range(System.KIND.offset + 1, System.SIZE):
            r.u8(offset, board.random.randrange(256))
        records.append(r)
    board.telegard_system = [bytes(r) for r in records]
    board.write(board.telegard_data + "SYSTEM.DAT", b"".join(board.telegard_system))
