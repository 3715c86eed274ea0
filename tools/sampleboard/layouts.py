"""The Renegade record layouts as the generator reads them: every field it
writes, named once with its offset and size. The names are korva's own
(renegade/*.h: kStreet there is STREET here), but the offsets are written
here a second time, from the format, so that a test comparing what the
generator put into a named field with what korva made of it catches a wrong
offset on either side.

--fields FILE (generate.py) writes, for every record of the board's Renegade
files, the value of each named field as read back through these layouts.
"""

import struct


class Field:
    """A field: its offset, its size in bytes and how it is read (text, an
    unsigned or signed integer, or bytes)."""

    def __init__(self, offset, size, kind):
        self.offset, self.size, self.kind = offset, size, kind
        self.name = None
        self.next_offset = None  # set for a text read as far as the next field

    @property
    def capacity(self):
        return self.size - 1

    def __set_name__(self, owner, name):
        self.name = name


def text(offset, capacity):
    return Field(offset, capacity + 1, "text")


def text_to_next(offset, capacity, next_offset):
    """A text the record declares `capacity` characters long that korva reads
    by its length byte as far as the next field, at `next_offset` (the
    generator writes at most `capacity` characters)."""
    if next_offset <= offset or capacity + 1 > next_offset - offset:
        raise ValueError("the declared text does not fit before the next field")
    field = text(offset, capacity)
    field.next_offset = next_offset
    return field


def u8(offset):
    return Field(offset, 1, "u")


def u16(offset):
    return Field(offset, 2, "u")


def u32(offset):
    return Field(offset, 4, "u")


def i32(offset):
    return Field(offset, 4, "i")


def raw(offset, size):
    return Field(offset, size, "bytes")


def fields(layout):
    """The named fields of a layout, in the order of their offsets."""
    found = [value for value in vars(layout).values() if isinstance(value, Field)]
    return sorted(found, key=lambda f: f.offset)


def value(data, field, at=0):
    """The value of a field in a record's bytes (the record starting at `at`)."""
    start = at + field.offset
    chunk = bytes(data[start:start + field.size])
    assert len(chunk) == field.size, (field.name, start, len(data))
    if field.kind == "text":
        return chunk[1:1 + min(chunk[0], field.capacity)]
    if field.kind == "bytes":
        return chunk
    return int.from_bytes(chunk, "little", signed=field.kind == "i")


def get(data, field, at=0):
    """The value of a field of the record that starts at `at` in data: an
    integer, bytes, or a text as its characters (PC character set), as many
    as its length byte says, so that a length past the field shows as a
    wrong text."""
    if field.kind == "text":
        start = at + field.offset
        return bytes(data[start + 1:start + 1 + data[start]]).decode("cp437")
    return value(data, field, at)


def encode(field, number):
    """An integer as the bytes of a field of its size."""
    assert field.kind in ("u", "i"), field.name
    return number.to_bytes(field.size, "little", signed=field.kind == "i")


def put(data, field, number, at=0):
    """Sets an integer field of the record that starts at `at` in a bytearray."""
    start = at + field.offset
    data[start:start + field.size] = encode(field, number)


def laid_out(layout):
    """Asserts that a layout's fields do not overlap and fit in its record."""
    end = 0
    for field in fields(layout):
        assert field.offset >= end, (layout.__name__, field.name)
        end = field.offset + field.size
    assert end <= layout.SIZE, (layout.__name__, end, layout.SIZE)


class Config:
    """RENEGADE.DAT, one record."""
    SIZE = 9471
    DATA_DIR = text(0, 40)
    MENU_PATH = text(82, 40)
    MESSAGE_PATH = text(164, 40)
    NETMAIL_PATH = text(205, 40)
    LOGS_PATH = text(287, 40)
    TEMP_PATH = text(328, 40)
    BBS_NAME = text(369, 40)
    BBS_PHONE = text(410, 12)
    SYSOP_NAME = text(423, 30)
    MAX_BAUD = u16(454)
    MIN_BAUD = u16(456)
    MIN_SPACE = u32(470)
    LOCAL_SECURITY = u8(479)
    SYSOP_CHAT = u8(480)
    SYSOP_PASSWORD = text(481, 20)
    SYSOP_ACCESS = text(574, 20)
    CO_SYSOP_ACCESS = text(595, 20)
    MESSAGE_SYSOP_ACCESS = text(658, 20)
    USER_EDIT_ACCESS = text(700, 20)
    CHANGE_VOTE_ACCESS = text(721, 20)
    POST_ACCESS = text(742, 20)
    ANONYMOUS_POST_ACCESS = text(763, 20)
    ANONYMOUS_EMAIL_ACCESS = text(784, 20)
    SEE_ANONYMOUS_ACCESS = text(805, 20)
    NETMAIL_ACCESS = text(826, 20)
    NETMAIL_CRASH_ACCESS = text(847, 20)
    FILE_VALIDATE_ACCESS = text(889, 20)
    DOWNLOAD_ACCESS = text(931, 20)
    MAX_PRIVATE_POSTS = u8(997)
    MAX_FEEDBACK = u8(1002)
    MAX_PUBLIC_POSTS = u8(1003)
    MAX_CHAT_PAGES = u8(1004)
    MIN_RESUME = u16(1005)
    MAX_QUOTE_LINES = u16(1007)
    MAX_WAITING = u8(1009)
    BACK_SYSOP_LOGS = u8(1011)
    EVENT_WARNING = u8(1012)
    WINDOW_COLOUR = u8(1013)
    MAX_LOGON_TRIES = u8(1014)
    SYSOP_COLOUR = u8(1015)
    USER_COLOUR = u8(1016)
    SLOG_TYPE = u8(1018)
    TIMEOUT_BELL = u8(1021)
    TIMEOUT = u8(1022)
    CO_SYSOP_MAX_WAITING = u8(1023)
    SCREEN_SIZE = u8(1024)
    SWAP_SHELL = u8(1025)
    SWAP_SHELL_TYPE = u8(1026)
    MAX_MASS_MAIL = u8(1029)
    MAX_BATCH_FILES = u8(1031)
    MAX_UPLOAD_BATCH = u8(1033)
    FILE_CREDIT_RATIO = u8(1034)
    USE_FILE_CREDITS = u8(1035)
    NEW_USER_APPLICATION = u8(2257)
    CLOSED_SYSTEM = u8(2258)
    NEW_USER_SECURITY = u8(2259)
    NEW_USER_DOWNLOAD_SECURITY = u8(2260)
    NEW_USER_LINES = u8(2261)
    NEW_USER_EXPIRY = u8(2263)
    NEW_USER_CREDIT = u16(2264)
    NEW_USER_FLAGS = u8(2268)
    NEW_USER_TIME = u16(2269)
    NEW_USER_PASSWORD = text(2289, 8)
    GUEST_USER = text(2298, 8)
    DOWNLOAD_RATIO = raw(2307, 512)       # bytes, copied whole
    TIME_ALLOWED = raw(2819, 512)         # 256 16-bit entries
    CALLS_ALLOWED = raw(3331, 512)        # 256 16-bit entries
    DOWNLOAD_K_RATIO = raw(3843, 512)     # bytes, copied whole
    POST_RATIO = raw(4355, 512)           # 256 16-bit entries
    DOWNLOADS_ONE_DAY = raw(4867, 512)    # 256 16-bit entries
    DOWNLOAD_K_ONE_DAY = raw(5379, 512)   # bytes, copied whole
    SYSTEM_VERSION = u8(5900)
    SYSTEM_REVISION = u8(5901)
    SYSTEM_CALLS = u32(5902)
    NETWORK_NODE = u16(5954)
    INBOUND_PATH = text(5956, 40)
    UPLOAD_PATH = text_to_next(5997, 60, 6083)
    MISC_PATH = text_to_next(6083, 40, 6128)
    CHAT_PORT = u8(6128)
    BBS_LIST_NAME = text(6158, 8)
    BBS_LIST_TEXT = text(6167, 50)
    NEW_FILES_NAME = text(6218, 50)
    ALL_FILES_NAME = text(6269, 50)
    DOOR_PATH = text_to_next(6320, 40, 6362)
    NETWORK_LOCK = u8(6362)
    ORIGIN = text(6387, 58)
    NETWORK_FLAGS = u8(6446)
    NETWORK_FLAGS2 = u8(6447)
    ADDRESSES = raw(6448, 160)            # 20 of zone, net, node, point

    ARCHIVER_TABLE, ARCHIVER_ENTRY_SIZE = 902, 137

    @staticmethod
    def archiver_extension(n):
        """Archiver n's extension (1 to 8)."""
        return text(Config.ARCHIVER_TABLE + Config.ARCHIVER_ENTRY_SIZE * n, 3)


class User:
    """USERS.DAT, a record a user."""
    SIZE = 1567
    NAME = text(0, 36)
    REAL_NAME = text(37, 36)
    PASSWORD = text(74, 20)
    PHONE = text(95, 12)
    BIRTH_DATE = text(108, 8)
    FIRST_ON = text(117, 8)
    LAST_ON = text(126, 8)
    STREET = text(135, 30)
    CITY_STATE = text(166, 30)
    ZIP_CODE = text(197, 10)
    USER_DEFINED1 = text(208, 35)
    USER_DEFINED2 = text(244, 35)
    USER_DEFINED3 = text(280, 35)
    NOTE = text(316, 44)
    EMULATION = text(361, 8)
    FLAGS = u8(370)
    STATUS = u8(371)
    OPTIONS = u8(372)
    ACCOUNT_FLAGS = u8(373)
    SYSOP_LEVEL = u8(374)
    AR_FLAGS = raw(375, 4)
    SECURITY_LEVEL = u8(404)
    TOTAL_TIME = u32(405)
    UPLOADED_K = u32(409)
    DOWNLOADED_K = u32(413)
    TIME_TODAY = u16(417)
    UPLOADS = u16(423)
    DOWNLOADS = u16(425)
    CALLS_TODAY = u16(427)
    CALLS = u16(429)
    PUBLIC_POSTS = u16(431)
    PRIVATE_POSTS = u16(433)
    FEEDBACK = u16(435)
    FILE_POINTS = u16(437)
    TIME_BANK = u16(439)
    TIME_BANK_ADDED = u16(441)
    LINE_LENGTH = u8(444)
    PAGE_LENGTH = u8(445)
    LAST_MESSAGE_AREA = u8(446)
    LAST_FILE_AREA = u8(447)
    DOWNLOAD_SECURITY = u8(449)
    EXPIRY = u8(450)
    SEX = u8(451)
    ARCHIVER = u8(1542)
    COLOUR_SCHEME = u8(1543)
    EXPERT = u8(1548)
    CREDIT = u32(1551)
    DEBIT = u32(1555)
    LAST_CALL = i32(1559)
    TIME_ON_LAST_CALL = u8(1563)


class History:
    """HISTORY.DAT, a record a day."""
    SIZE = 45
    DATE = text(0, 8)
    ACTIVE = u16(13)
    CALLERS = u16(17)
    POSTS = u16(19)
    EMAIL = u16(21)
    FEEDBACK = u16(23)
    ERRORS = u16(25)
    DOWNLOADS = u16(27)
    NET_DOWNLOADS = u16(29)
    UPLOADS = u16(31)
    USAGE = u16(33)
    HANGUPS = u16(35)
    UPLOADED_K = u32(37)
    DOWNLOADED_K = u32(41)


class FileArea:
    """FBASES.DAT, a record an area."""
    SIZE = 237
    AREA_NAME = text(0, 40)
    FILE_NAME = text(41, 8)
    AREA_DIRECTORY = text_to_next(54, 40, 159)
    ARCHIVER = u8(159)
    FLAGS = u8(163)
    ACCESS = text(164, 20)
    UPLOAD_ACCESS = text(185, 20)
    DOWNLOAD_ACCESS = text(206, 20)
    LIST_IN_AREA_DIRECTORY = 0x04  # bit 2 of FLAGS


class FileEntry:
    """An area's .DIR list, a record a file."""
    SIZE = 146
    FILE_NAME = text(0, 12)
    DESCRIPTION = text_to_next(13, 45, 74)
    DOWNLOADS = u16(74)
    FILE_POINTS = u16(76)
    SIZE_REMAINDER = u8(78)
    BLOCKS = u16(79)
    UPLOADER = text(83, 36)
    FILE_DATE = u16(129)
    DESCRIPTION_GROUP = i32(131)
    FLAGS = u8(135)


class ExtendedLine:
    """EXTENDED.DAT, a record a line."""
    SIZE = 51
    LINE = text(0, 50)


class MessageArea:
    """MBASES.DAT, a record an area."""
    SIZE = 272
    AREA_NAME = text(0, 40)
    BASE_FILE_NAME = text(41, 8)
    BASE_PATH = text(50, 40)               # not read by korva
    ACCESS = text(91, 20)
    POST_ACCESS = text(112, 20)
    SYSOP_ACCESS = text(154, 20)
    MAX_MESSAGES = u16(175)
    ANONYMOUS = u8(177)
    AREA_FLAGS = u8(199)
    AREA_FLAGS2 = u8(200)
    AREA_KIND = u16(201)
    ORIGIN = text(203, 50)
    QUOTE_COLOUR = u8(255)
    TEXT_COLOUR = u8(256)
    ORIGIN_COLOUR = u8(257)
    AKA = u8(258)
    MESSAGE_LIMIT = u16(259)


class MessageHeader:
    """An area's .HDR file, a record a message."""
    SIZE = 326
    SENDER_NAME = text(3, 36)
    SENDER_SECOND_NAME = text(40, 36)
    SENDER_ADDRESS = raw(114, 8)
    RECEIVER_NAME = text(125, 36)
    RECEIVER_ADDRESS = raw(236, 8)
    TEXT_POSITION = i32(244)
    TEXT_LENGTH = u16(248)
    DATE_WRITTEN = i32(252)
    MESSAGE_STATUS = u8(257)
    SUBJECT = text(260, 40)
    ORIGIN_DATE = text(301, 19)
    NET_ATTRIBUTES = u16(322)


class Scheme:
    """SCHEME.DAT, one record: the colour scheme."""
    SIZE = 231
    NAME = text(0, 30)
    COLOURS = raw(31, 200)                # the PC attribute of colour 0 to 199


LAYOUTS = (Config, User, History, FileArea, FileEntry, ExtendedLine, MessageArea,
           MessageHeader, Scheme)
for _layout in LAYOUTS:
    laid_out(_layout)


def address(zone, net, node, point):
    """A network address as the records keep it."""
    return struct.pack("<4H", zone, net, node, point)


def field_lines(board):
    """Lines "FILE<TAB>record<TAB>FIELD<TAB>value" for every record of the
    board's Renegade files that korva converts field by field: texts as
    their characters, integers in decimal, bytes in hexadecimal."""
    def records(dos_path, layout):
        with open(board.host(dos_path), "rb") as f:
            data = f.read()
        return [data[i:i + layout.SIZE] for i in range(0, len(data) - layout.SIZE + 1,
                                                        layout.SIZE)]

    def lines(label, data, layout, number):
        for field in fields(layout):
            v = value(data, field)
            shown = v.hex().encode() if field.kind == "bytes" else (
                v if field.kind == "text" else str(v).encode())
            assert b"\t" not in shown and b"\n" not in shown, (label, field.name)
            yield b"%s\t%d\t%s\t%s" % (label.encode(), number, field.name.encode(), shown)

    out = []
    with open(board.host("C:\\RG\\RENEGADE.DAT"), "rb") as f:
        out += lines("RENEGADE.DAT", f.read(), Config, 0)
    data_dir = board.renegade_data
    for name, layout in (("USERS.DAT", User), ("HISTORY.DAT", History),
                         ("FBASES.DAT", FileArea), ("MBASES.DAT", MessageArea)):
        for n, data in enumerate(records(data_dir + name, layout)):
            out += lines(name, data, layout, n)
    for n, data in enumerate(records(data_dir + "FBASES.DAT", FileArea)):
        own = value(data, FileArea.FLAGS) & FileArea.LIST_IN_AREA_DIRECTORY
        directory = value(data, FileArea.AREA_DIRECTORY).decode("cp437") if own else data_dir
        base = value(data, FileArea.FILE_NAME).decode("cp437")
        for k, entry in enumerate(records(directory + base + ".DIR", FileEntry)):
            out += lines("FBASES.DAT %d .DIR" % n, entry, FileEntry, k)
    return b"\n".join(out) + b"\n"
