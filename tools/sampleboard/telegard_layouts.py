"""The Telegard v3.0 record layouts as the tests and the generator read them:
every field korva sets or reads, named once with its offset and size. The
names are korva's own (telegard/*.h: kStreet there is STREET here), but the
offsets are written here a second time, from the format, so that a test that
reads a converted record through these names catches a wrong offset in
korva, and a wrong one here shows as a failing test, not as a silent match.

Read a field with layouts.get (an integer, a text or bytes):

    get(user, User.STREET)
"""

from sampleboard.layouts import i32, laid_out, raw, text, u8, u16, u32


class Config:
    """CONFIG.TG, one record. Loaded whole, changed field by field and saved
    whole: every byte korva does not set keeps the value Telegard's own
    set-up gave it."""
    SIZE = 7076
    VERSION = u16(0)                     # Telegard's own; korva never touches it
    # The directories, only read, used exactly as stored.
    DATA_DIR = text(2, 79)
    MENU_PATH = text(242, 79)
    MESSAGE_PATH = text(402, 79)
    FILE_LIST_PATH = text(804, 79)
    # The settings the configuration stage sets.
    TEMP_PATH = text(722, 40)
    LOGS_PATH = text(763, 40)
    BBS_NAME = text(1004, 80)
    BBS_PHONE = text(1085, 20)
    PRIVATE_SYSTEM = u8(1106)
    SYSOP_NAME = text(1157, 30)
    NETWORK_LOCK = u8(1188)
    GUEST_USER = text(1189, 8)
    SYSOP_PASSWORD = text(1207, 20)
    MAX_MASS_MAIL = u8(1228)
    MAX_BATCH_FILES = u8(1229)
    MAX_WAITING = u8(1230)
    SWAP_SHELL = u8(1231)
    SWAP_SHELL_TYPE = u8(1232)
    CO_SYSOP_MAX_WAITING = u8(1233)
    MAX_BAUD = u16(1334)
    MIN_BAUD = u16(1336)
    MAX_UPLOAD_BATCH = u8(1339)
    FILE_CREDIT_RATIO = u8(1340)
    USE_FILE_CREDITS = u8(1341)
    BACK_SYSOP_LOGS = u8(1343)
    MAX_PRIVATE_POSTS = u8(1370)
    MAX_PUBLIC_POSTS = u8(1371)
    MAX_CHAT_PAGES = u8(1372)
    CHAT_PORT = u8(1572)
    NODE_CHAT = raw(1573, 8)             # the same chat setting for each node
    # The tables by security level 0 to 255.
    DOWNLOAD_RATIO = raw(1631, 512)
    TIME_ALLOWED = raw(2143, 256)        # a byte a level
    CALLS_ALLOWED = raw(2399, 256)       # a byte a level
    DOWNLOAD_K_RATIO = raw(2655, 512)
    POST_RATIO = raw(3167, 256)          # a byte a level
    DOWNLOADS_ONE_DAY = raw(3423, 256)   # a byte a level
    DOWNLOAD_K_ONE_DAY = raw(3679, 512)
    MAX_FEEDBACK = u8(5217)
    EVENT_WARNING = u8(5219)
    WINDOW_COLOUR = u8(5220)
    STATUS_COLOUR = u8(5221)
    MAX_LOGON_TRIES = u8(5222)
    SYSOP_COLOUR = u8(5224)
    USER_COLOUR = u8(5225)
    SLOG_TYPE = u8(5227)
    LOG_CALLS = u8(5228)
    TIMEOUT_BELL = u8(5230)
    TIMEOUT = u8(5231)
    NEW_USER_PASSWORD = text(5275, 8)
    EMAIL_BASE = text(5284, 8)
    NETMAIL_BASE = text(5293, 8)
    NETWORK_NODE = u16(5302)
    NETMAIL_CHARGE = u8(5304)
    MIN_SPACE = u32(5306)
    SWAP_ON_DOOR = u8(5377)
    LOCAL_LOGON_FREE = u8(5414)          # 1: local logons are not checked
    MIN_RESUME = u16(5552)
    MISC_PATH = text(5639, 40)
    USER_EDIT_ACCESS = text(5680, 40)
    CHANGE_VOTE_ACCESS = text(5721, 40)
    UPLOAD_PATH = text(5762, 40)
    FILE_VALIDATE_ACCESS = text(5803, 40)
    POST_ACCESS = text(5844, 40)
    ANONYMOUS_POST_ACCESS = text(5885, 40)
    ANONYMOUS_EMAIL_ACCESS = text(5926, 40)
    SEE_ANONYMOUS_ACCESS = text(5967, 40)
    SYSOP_ACCESS = text(6110, 40)
    CO_SYSOP_ACCESS = text(6151, 40)
    MESSAGE_SYSOP_ACCESS = text(6192, 40)
    BBS_LIST_NAME = text(6274, 8)
    BBS_LIST_TEXT = text(6283, 8)
    NEW_FILES_NAME = text(6292, 8)
    ALL_FILES_NAME = text(6301, 8)
    DOOR_PATH = text(6310, 40)
    SWAP_PATH = text(6351, 40)
    NEW_USER_TIME = u16(6433)
    SCREEN_SIZE = u8(6757)
    NEW_USER_FLAGS = u8(6760)
    NEW_USER_EXPIRY = u8(6762)
    NEW_USER_LINES = u8(6764)
    NEW_USER_MODE = u8(6765)             # 2 no new users, 1 they apply, 0 let in
    NEW_USER_CREDIT = u16(6766)
    MAX_QUOTE_LINES = u16(6768)
    NEW_USER_DOWNLOAD_SECURITY = u16(6772)
    NEW_USER_SECURITY = u16(6774)
    NETMAIL_ACCESS = text(6785, 40)
    NETMAIL_CRASH_ACCESS = text(6826, 40)
    DOWNLOAD_ACCESS = text(6867, 40)

    # The fields korva reads but never sets: the rest are the ones it sets.
    NOT_SET = (VERSION, DATA_DIR, MENU_PATH, MESSAGE_PATH, FILE_LIST_PATH)


class Network:
    """NETWORK.DAT, record 0; built from zero bytes."""
    SIZE = 1076
    ADDRESSES = raw(0, 780)              # 20 entries of NetworkAddress
    ORIGIN = text(780, 50)
    COLOURS = raw(831, 4)                # each the attribute of colour 0
    NETWORK_FLAGS = u8(835)
    INBOUND_PATH = text(836, 40)
    MESSAGE_PATH = text(877, 40)         # Renegade's message directory
    OUTBOUND_PATH = raw(918, 41)         # zero
    NETMAIL_PATH = text(959, 40)
    NETMAIL_KIND = u8(1000)              # 2
    RESERVED = raw(1001, 75)             # zero

    @staticmethod
    def address(k):
        """Where address entry k (0 to 19) starts in the record."""
        return Network.ADDRESSES.offset + NetworkAddress.SIZE * k


class NetworkAddress:
    """One entry of NETWORK.DAT's address table."""
    SIZE = 39
    ZONE = u16(0)
    NET = u16(2)
    NODE = u16(4)
    POINT = u16(6)
    RESERVED = raw(8, 31)                # zero


class System:
    """SYSTEM.DAT, a file of records; korva replaces record 0."""
    SIZE = 408
    KIND = u8(0)                         # 2
    VERSION = u8(1)
    REVISION = u8(2)
    CALLS = u32(3)
    COUNTERS = raw(7, 401)               # zero


class User:
    """USERS.DAT, a record a user; built from zero bytes."""
    SIZE = 694
    NAME = text(0, 36)
    REAL_NAME = text(37, 36)
    STREET = text(74, 30)
    CITY_STATE = text(105, 30)
    ZIP_CODE = text(136, 10)
    PHONE = text(147, 20)
    DATA_PHONE = text(168, 20)
    PASSWORD = text(189, 20)
    LAST_ON_TIME = i32(210)              # UnixTime of midnight of the last call
    FIRST_ON = text(214, 8)
    LAST_UPDATE = text(223, 8)           # the day of the conversion
    BIRTH_DATE = text(232, 8)
    SECURITY_LEVEL = u8(241)
    PASSWORD_CHANGED = text(242, 8)      # the day of the conversion
    LAST_ON = text(251, 8)
    TIME_ON_LAST_CALL = u8(260)
    NOTE = text(261, 40)
    USER_DEFINED1 = text(302, 40)
    USER_DEFINED2 = text(343, 40)
    USER_DEFINED3 = text(384, 40)
    EMULATION = text(425, 8)
    ACCESS_LEVEL = u8(452)               # 3 sysop, 2 co-sysop, 1 staff, 0 caller
    STAFF = u8(453)                      # 1 when ACCESS_LEVEL is not 0
    LINE_LENGTH = u8(454)
    PAGE_LENGTH = u8(455)
    STATUS_FLAGS = u8(456)
    ACCOUNT_FLAGS = u8(457)
    SEX = u8(459)
    FLAGS = u8(460)
    OPTIONS = u8(461)
    MORE_OPTIONS = u8(462)
    AR_FLAGS = raw(463, 4)
    AC_FLAGS = raw(467, 4)
    RECORD_NUMBER = i32(471)             # the Renegade record number, or 0
    FIELD_FILL = u8(475)
    FILL_COLOUR = u8(476)
    DATE_SEPARATOR = u8(477)
    MESSAGE_SCAN = u16(478)
    FILE_SCAN = u16(480)
    COLOUR_SCHEME = u8(503)
    DOWNLOAD_SECURITY = u16(504)
    CALLS = u16(506)
    POSTS = u16(508)                     # public and private, kept to 16 bits
    MAIL_WAITING = u16(510)
    TIMES_CHATTED = u8(512)
    CREDIT = u32(549)
    DEBIT = u32(553)
    HELP_LEVEL = u8(557)
    ARCHIVER_EXTENSION = text(590, 3)
    EXPERT = u8(594)
    PROTOCOL = u8(595)
    COMMAND_PREFIX = u8(625)
    EXPIRY = u16(626)
    UPLOADS = u16(628)
    DOWNLOADS = u16(630)
    TIME_BANK_ADDED = u16(632)
    UPLOADED_K = u32(634)
    DOWNLOADED_K = u32(638)
    TIME_BANK = u32(642)
    BALANCE = i32(646)                   # credit less debit
    TOTAL_TIME = u32(650)
    FEEDBACK = u16(654)
    CALLS_TODAY = u16(656)
    TIME_TODAY = u16(658)
    FILE_POINTS = u16(660)
    LAST_MESSAGE_AREA = u8(662)
    LAST_FILE_AREA = u8(663)
    RESERVED = raw(664, 20)
    LANGUAGE = text(684, 8)              # "ENGLISH"


class History:
    """HISTORY.DAT, a record a day; built from zero bytes."""
    SIZE = 103
    DATE = text(0, 8)
    NODE_COUNTS = raw(9, 8)              # zero
    ACTIVE = u16(17)
    NEW_USER_COUNTS = raw(19, 8)         # zero
    CALLERS = u16(27)
    HOURLY_USAGE = raw(29, 32)           # zero
    POSTS = u16(61)
    EMAIL = u16(63)
    FEEDBACK = u16(65)
    ERRORS = u16(67)
    DOWNLOADS = u16(69)                  # local and network, kept to 16 bits
    PRIVATE_DOWNLOADS = u16(71)          # zero
    UPLOADS = u16(73)
    USAGE = u16(75)
    HANGUPS = u16(77)
    UPLOADED_K = u32(79)
    DOWNLOADED_K = u32(83)
    RESERVED = raw(87, 16)               # zero


class FileArea:
    """FAREAS.DAT, a record an area; built from zero bytes."""
    SIZE = 411
    AREA_NAME = text(0, 40)
    FILE_NAME = text(41, 8)              # base name of the area's file lists
    AREA_DIRECTORY = text(59, 40)
    ARCHIVER_EXTENSION = text(100, 3)
    FLAGS = u8(105)
    SYSOP_ACCESS = text(106, 40)         # "s255xL"
    ACCESS = text(147, 40)
    LIST_ACCESS = text(188, 40)          # "s255xL"
    UPLOAD_ACCESS = text(229, 40)
    DOWNLOAD_ACCESS = text(270, 40)
    FILE_LIST_DIRECTORY = text(328, 40)  # where the .FB and .FBE lists are


class FileEntry:
    """An area's .FB list, a record a file; built from zero bytes."""
    SIZE = 145
    FILE_NAME = text(0, 12)
    DESCRIPTION = text(13, 45)
    FIRST_DESCRIPTION_RECORD = i32(59)   # in the .FBE list; 0 when none
    FILE_SIZE = u32(63)
    UPLOAD_DATE = i32(67)                # UnixTime
    FILE_DATE = i32(71)                  # UnixTime
    FLAGS = u8(79)
    DOWNLOADS = u16(80)
    FILE_POINTS = u16(82)
    UPLOADER = text(84, 36)


class Description:
    """An area's .FBE list: a file's extended description as a chain of
    records of five line slots each."""
    SIZE = 257
    FILE_NAME = text(0, 12)
    LINES = raw(13, 230)                 # five slots of a counted string of 45
    NEXT_RECORD = i32(243)               # -1 in the last record of a chain
    LINES_PER_RECORD = 5

    @staticmethod
    def line(slot):
        """Line slot 0 to 4."""
        return text(Description.LINES.offset + 46 * slot, 45)


class MenuHeader:
    """A Telegard menu file's first record; built from zero bytes."""
    SIZE = 575
    HEADER_TEXT1 = text(0, 100)
    HEADER_TEXT2 = text(101, 100)
    HEADER_TEXT3 = text(202, 100)
    HEADER_TEXT4 = text(303, 12)
    HEADER_TEXT5 = text(316, 12)
    HEADER_TEXT6 = text(329, 120)
    HEADER_TEXT7 = text(450, 40)
    HEADER_TEXT8 = text(491, 15)
    HEADER_TEXT9 = text(507, 8)
    HEADER_NUMBER1 = u8(516)
    HEADER_NUMBER2 = u8(517)
    HEADER_COLOUR1 = u8(518)
    HEADER_COLOUR2 = u8(519)
    HEADER_COLOUR3 = u8(520)
    HEADER_FLAGS = u8(524)
    HEADER_NO_FIVE = u8(525)


class MenuCommand:
    """A Telegard menu file's records after the header, one a command."""
    SIZE = 234
    COMMAND_TEXT1 = text(0, 70)
    COMMAND_TEXT2 = text(71, 35)
    COMMAND_TEXT3 = text(123, 14)
    COMMAND_TEXT4 = text(138, 40)
    COMMAND_CODE = text(179, 2)
    COMMAND_OPTIONS = text(182, 50)
    COMMAND_LETTER_FLAG = u8(233)        # 2 hidden, 1 unhidden, 0


class MessageArea:
    """MAREAS.DAT, a record an area, record 0 the e-mail area. Each record
    starts from the installation's record 0: what korva does not set keeps
    the template's bytes."""
    SIZE = 380
    AREA_NAME = text(0, 40)
    MESSAGE_PATH = text(41, 40)
    BASE_FILE_NAME = text(82, 8)
    PASSWORD = text(91, 8)               # its length set to 0, its characters kept
    ACCESS = text(100, 40)
    POST_ACCESS = text(141, 40)
    SYSOP_ACCESS = text(182, 40)
    NAME_ACCESS = text(223, 40)          # "%"
    MAX_MESSAGES = u16(264)
    MAX_DAYS = u16(266)
    AREA_FLAGS = u16(268)
    BASE_FORMAT = u8(270)                # 1 JAM, 2 Squish
    AREA_KIND = u8(271)                  # 1 local, 3 echomail
    ANONYMOUS = u8(272)
    NETWORK_KIND = u8(273)
    ORIGIN = text(274, 50)
    TEXT_COLOUR = u8(325)
    QUOTE_COLOUR = u8(326)
    TEAR_COLOUR = u8(327)
    ORIGIN_COLOUR = u8(328)
    AKA = u8(329)
    NETMAIL_KIND = u8(330)
    KEPT1 = raw(331, 4)                  # never set: the template's bytes
    MESSAGE_LIMIT = u32(335)
    KEPT2 = raw(339, 41)                 # never set: the template's bytes


LAYOUTS = (Config, Network, NetworkAddress, System, User, History, FileArea, FileEntry,
           Description, MenuHeader, MenuCommand, MessageArea)
for _layout in LAYOUTS:
    laid_out(_layout)
