"""The system settings of RENEGADE.DAT, as a sysop's set-up leaves them, and a
SYSTEM.DAT in the Telegard data directory for the conversion to update.

Every RENEGADE.DAT byte the configuration stage reads gets a value here:
directories, the board's name and sysop, access texts, the numeric settings,
the seven 512-byte security tables, the network addresses and the SYSTEM.DAT
bytes. What was set is left in board.settings for tests to compare with, and
the Telegard SYSTEM.DAT records as written in board.telegard_system.
"""

from sampleboard.records import Record

BBS_NAME = "The Korva Test Board"
SYSOP_NAME = "Lars Korva"
BBS_PHONE = "358-9-555012"
ORIGIN = "The Korva Test Board - Helsinki, Finland (1:234/5) - since 1991"  # 50 arrive
ADDRESSES = [(1, 234, 5, 0), (2, 221, 10, 0), (1, 234, 5, 1), (21, 1, 111, 0)]

# Directories and other texts: offset, capacity, text.
TEXTS = [
    (205, 40, "C:\\RG\\NETMAIL\\"),
    (287, 40, "C:\\RG\\LOGS\\"),
    (328, 40, "C:\\RG\\TEMP\\"),
    (369, 40, BBS_NAME),
    (410, 12, BBS_PHONE),
    (423, 30, SYSOP_NAME),
    (481, 20, "KORVAPW"),                 # the sysop password
    (2289, 8, "NEWUSER"),
    (2298, 8, "GUEST"),
    (5956, 40, "C:\\FD\\INBOUND\\"),
    (5997, 60, "C:\\RG\\FILES\\UPLOADS\\INCOMING\\FROM-THE-NETWORK\\"),  # 40 kept
    (6083, 40, "C:\\RG\\MISC\\"),
    (6158, 8, "KORVA"),
    (6167, 50, "BBSLIST.TXT - the list of boards in the 358 area"),    # 8 kept
    (6218, 50, "NEWFILES"),
    (6269, 50, "ALLFILES.ZIP"),
    (6320, 40, "C:\\RG\\DOORS\\"),
    (6387, 58, ORIGIN),                   # up to the flag bytes at 6446
]

# The access texts, on their grid of 21-byte slots from 574 (20 characters each).
ACCESS = {
    574: "s255", 595: "s250", 658: "s100", 700: "s30", 721: "s20", 742: "s50",
    763: "s60", 784: "s200", 805: "s250", 826: "s255", 847: "s240", 889: "s20fv",
    931: "s100",
}

BYTES = {
    997: 3, 1002: 1, 1003: 10, 1004: 5, 1009: 1, 1011: 60, 1012: 5, 1013: 2, 1014: 1,
    1015: 3, 1016: 20, 1018: 1, 1021: 15, 1022: 30, 1023: 2, 1024: 80, 1025: 1,
    1026: 25, 1029: 40, 1031: 20, 1033: 10, 1034: 30, 1035: 1,
    2257: 1, 2258: 0,  # the three-way choice gives 1
    2259: 45, 2260: 200, 2261: 3, 2263: 7, 2268: 2,
    479: 0,            # an inverted flag: Telegard gets 1
    480: 30,           # into each of eight bytes
    6128: 2, 6362: 1,
    5900: 14, 5901: 3,
    6446: 0x82,        # bits 1 and 7
    6447: 0x02,        # bit 1
}

WORDS = {454: 38400, 456: 2400, 1005: 1000, 1007: 300, 2264: 512, 2269: 60, 5954: 234}
LONGS = {470: 1_048_576, 5902: 12_345}


def security_tables():
    """The seven tables, 256 entries each for security levels 0 to 255:
    bytes tables copied whole, and 16-bit tables of which Telegard keeps the
    low byte (the sysop's 400 minutes a day become 144)."""
    minutes = [0] + [min(10 + 2 * level, 400) for level in range(1, 256)]
    calls = [0] + [1 + level // 25 for level in range(1, 256)]
    ratio = [level // 10 for level in range(256)]
    post = [min(level * 2, 999) for level in range(256)]
    return [
        (2307, bytes(min(level, 255) for level in range(256)) * 2),
        (2819, minutes),
        (3331, calls),
        (3843, bytes((level * 3) & 0xFF for level in range(512))),
        (4355, ratio),
        (4867, post),
        (5379, bytes((255 - level) & 0xFF for level in range(512))),
    ]


def build(board):
    cfg = board.renegade
    for offset, capacity, text in TEXTS:
        cfg.text(offset, capacity, text)
    for offset, text in ACCESS.items():
        cfg.text(offset, 20, text)
    for offset, value in BYTES.items():
        cfg.u8(offset, value)
    for offset, value in WORDS.items():
        cfg.u16(offset, value)
    for offset, value in LONGS.items():
        cfg.u32(offset, value)
    for offset, table in security_tables():
        if isinstance(table, bytes):
            cfg.raw(offset, table)
        else:
            for i, value in enumerate(table):
                cfg.u16(offset + 2 * i, value)
    for k, (zone, net, node, point) in enumerate(ADDRESSES):
        for i, part in enumerate((zone, net, node, point)):
            cfg.u16(6448 + 8 * k + 2 * i, part)
    board.settings = {
        "bbs_name": BBS_NAME, "sysop_name": SYSOP_NAME, "phone": BBS_PHONE,
        "origin": ORIGIN, "addresses": ADDRESSES,
    }

    # SYSTEM.DAT as Telegard keeps it: two records of 408 bytes with its own
    # counters; the conversion replaces the first.
    records = []
    for n in range(2):
        r = Record(408)
        r.u8(0, 2)
        for offset in range(1, 408):
            r.u8(offset, board.random.randrange(256))
        records.append(r)
    board.telegard_system = [bytes(r) for r in records]
    board.write(board.telegard_data + "SYSTEM.DAT", b"".join(board.telegard_system))
