"""Fixed-size little-endian byte records, as the Renegade and Telegard data files keep them."""

import struct


class Record:
    def __init__(self, size, data=None):
        self.size = size
        self.bytes = bytearray(size) if data is None else bytearray(data)
        assert len(self.bytes) == size

    def u8(self, offset, value):
        self.bytes[offset] = value & 0xFF
        return self

    def u16(self, offset, value):
        struct.pack_into("<H", self.bytes, offset, value & 0xFFFF)
        return self

    def u32(self, offset, value):
        struct.pack_into("<I", self.bytes, offset, value & 0xFFFFFFFF)
        return self

    def i32(self, offset, value):
        struct.pack_into("<i", self.bytes, offset, value)
        return self

    def text(self, offset, capacity, value):
        """A Pascal string: a length byte, then the characters (PC character set)."""
        raw = value.encode("cp437") if isinstance(value, str) else bytes(value)
        raw = raw[:capacity]
        self.bytes[offset] = len(raw)
        self.bytes[offset + 1:offset + 1 + len(raw)] = raw
        return self

    def raw(self, offset, data):
        self.bytes[offset:offset + len(data)] = data
        return self

    def set(self, field, value):
        """A named field of sampleboard.layouts: a text cut to its capacity,
        an integer of its size, or its bytes."""
        if field.kind == "text":
            return self.text(field.offset, field.capacity, value)
        if field.kind == "bytes":
            assert len(value) <= field.size, field.name
            return self.raw(field.offset, value)
        if field.kind == "i":
            return self.i32(field.offset, value) if field.size == 4 else None
        return {1: self.u8, 2: self.u16, 4: self.u32}[field.size](field.offset, value)

    def get(self, field):
        """The value of a named field (its text as bytes)."""
        from sampleboard.layouts import value
        return value(self.bytes, field)

    def __bytes__(self):
        return bytes(self.bytes)


def write_records(path, records):
    with open(path, "wb") as f:
        for r in records:
            f.write(bytes(r))
