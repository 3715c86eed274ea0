"""The JAM and Squish message base records the tests read, with the field
names of the published format documents (JAM's modCounter is MOD_COUNTER
here, Squish's num_msg NUM_MSG), written from the formats a second time so
that a test reading a base korva wrote catches a wrong offset on either side.

Read a field with layouts.get (an integer or bytes); a Squish name field is
characters padded with 0 bytes (zero_padded).
"""

from sampleboard.layouts import i32, laid_out, raw, u16, u32

JAM_SIGNATURE = b"JAM\0"
SQUISH_FRAME_ID = 0xAFAE4453


class JamBaseHeader:
    """The first 1024 bytes of P.JHR."""
    SIZE = 1024
    SIGNATURE = raw(0, 4)                # JAM_SIGNATURE
    DATE_CREATED = u32(4)
    MOD_COUNTER = u32(8)                 # raised by every change to the base
    ACTIVE_MSGS = u32(12)                # the messages not deleted
    PASSWORD_CRC = u32(16)
    BASE_MSG_NUM = u32(20)
    RESERVED = raw(24, 1000)


class JamMessageHeader:
    """The fixed part of a message header in P.JHR; its subfields follow."""
    SIZE = 76
    SIGNATURE = raw(0, 4)                # JAM_SIGNATURE
    REVISION = u16(4)
    RESERVED_WORD = u16(6)
    SUBFIELD_LEN = u32(8)
    TIMES_READ = u32(12)
    MSG_ID_CRC = u32(16)
    REPLY_CRC = u32(20)
    REPLY_TO = u32(24)
    REPLY1ST = u32(28)
    REPLY_NEXT = u32(32)
    DATE_WRITTEN = i32(36)
    DATE_RECEIVED = i32(40)
    DATE_PROCESSED = i32(44)
    MESSAGE_NUMBER = u32(48)
    ATTRIBUTE = u32(52)
    ATTRIBUTE2 = u32(56)
    TXT_OFFSET = u32(60)                 # where the text starts in P.JDT
    TXT_LEN = u32(64)
    PASSWORD_CRC = u32(68)
    COST = u32(72)


class JamIndexRecord:
    """A record of P.JDX; record n belongs to message BaseMsgNum + n."""
    SIZE = 8
    USER_CRC = u32(0)
    HDR_OFFSET = u32(4)                  # the message header's offset in P.JHR


class SquishBaseHeader:
    """The first 256 bytes of P.SQD."""
    SIZE = 256
    LEN = u16(0)                         # 256
    RSVD1 = u16(2)
    NUM_MSG = u32(4)
    HIGH_MSG = u32(8)
    SKIP_MSG = u32(12)
    HIGH_WATER = u32(16)
    UID = u32(20)                        # the UMSGID the next message gets
    BASE = raw(24, 80)
    BEGIN_FRAME = u32(104)
    LAST_FRAME = u32(108)
    FREE_FRAME = u32(112)
    LAST_FREE_FRAME = u32(116)
    END_FRAME = u32(120)                 # the size of P.SQD
    MAX_MSG = u32(124)
    KEEP_DAYS = u16(128)
    SZ_SQHDR = u16(130)                  # 28
    RSVD2 = raw(132, 124)


class SquishFrameHeader:
    """The start of a message's frame in P.SQD; the message header follows."""
    SIZE = 28
    ID = u32(0)                          # SQUISH_FRAME_ID
    NEXT_FRAME = u32(4)
    PREV_FRAME = u32(8)
    FRAME_LENGTH = u32(12)               # the message header and the text
    MSG_LENGTH = u32(16)
    CLEN = u32(20)
    FRAME_TYPE = u16(24)
    RSVD = u16(26)


class SquishMessageHeader:
    """The message header (XMSG) after a frame header; the text follows."""
    SIZE = 238
    ATTR = u32(0)
    FROM = raw(4, 36)                    # zero_padded
    TO = raw(40, 36)
    SUBJ = raw(76, 72)
    ORIG = raw(148, 8)                   # SquishAddress
    DEST = raw(156, 8)
    DATE_WRITTEN = u32(164)
    DATE_ARRIVED = u32(168)
    UTC_OFS = u16(172)
    REPLYTO = u32(174)
    REPLIES = raw(178, 36)
    UMSGID = u32(214)
    FTSC_DATE = raw(218, 20)             # zero_padded


class SquishAddress:
    """A network address in a Squish message header."""
    SIZE = 8
    ZONE = u16(0)
    NET = u16(2)
    NODE = u16(4)
    POINT = u16(6)


class SquishIndexRecord:
    """A record of P.SQI, one a message."""
    SIZE = 12
    OFS = u32(0)                         # the frame's offset in P.SQD
    UMSGID = u32(4)
    HASH = u32(8)


def zero_padded(chunk):
    """The characters of a Squish text field, up to its first 0 byte."""
    return chunk.split(b"\0")[0].decode("cp437")


LAYOUTS = (JamBaseHeader, JamMessageHeader, JamIndexRecord, SquishBaseHeader,
           SquishFrameHeader, SquishMessageHeader, SquishAddress, SquishIndexRecord)
for _layout in LAYOUTS:
    laid_out(_layout)
