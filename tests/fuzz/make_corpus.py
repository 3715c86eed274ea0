"""Writes the seed inputs of the fuzz targets into tests/fuzz/corpus/<target>/.

    python3 tests/fuzz/make_corpus.py

Each seed is a small input laid out as its target reads it (see the comment
at the top of each fuzz_*.cpp). The files are kept in the repository; run
this again only to change them.
"""

import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HEADER = 326


def stored(lines):
    out = bytearray()
    for line in lines:
        out.append(len(line))
        out += line
    return bytes(out)


def header(position, length, sender=b"Sysop", subject=b"Hello", status=0, net=0):
    h = bytearray(HEADER)
    h[3] = len(sender)
    h[4:4 + len(sender)] = sender
    h[125] = 3
    h[126:129] = b"All"
    struct.pack_into("<iH", h, 244, position, length)
    struct.pack_into("<i", h, 252, 800000000)
    h[257] = status
    h[260] = len(subject)
    h[261:261 + len(subject)] = subject
    struct.pack_into("<H", h, 322, net)
    return bytes(h)


def msgtext():
    one = stored([b"Hello there", b"", b"Bye"])
    two = stored([b"x" * 40, b"^3colour|07 codes"])
    text = one + two
    good = header(1, len(one)) + header(len(one) + 1, len(two), status=0x20 | 0x40, net=0x0101)
    bad = (header(0, 5) + header(-7, 9) + header(len(text), 2) + header(0x7FFFFFFF, 0xFFFF) +
           header(1, len(text)) + header(3, 4, status=1))
    seeds = {
        "reader": bytes([0x00]) + struct.pack("<H", len(good)) + good + text,
        "jam": bytes([0x01]) + struct.pack("<H", len(good)) + good + text,
        "squish": bytes([0x12]) + struct.pack("<H", len(good)) + good + text,
        "bad-headers": bytes([0x2B]) + struct.pack("<H", len(bad)) + bad + text,
        "folded": bytes([0x37]) + struct.pack("<H", len(bad)) + bad + text,
        "partial-record": bytes([0x03]) + struct.pack("<H", len(good) + 100) + good + b"\x55" * 100
        + text,
        "long-line": bytes([0x01]) + struct.pack("<H", HEADER) + header(1, 300) + b"\xff" +
        b"y" * 299,
    }
    return seeds


def menu_lines(lines):
    return b"".join(line + b"\r\n" for line in lines)


def menu():
    head = [b"^5%BN ^3Main Menu", b"^1Welcome back, ^3%FN^1!", b"", b"MAIN", b"MAINL",
            b"^4[^3%TL^4 left] ^5Main ^4(^3?^4=Help)^1: ", b"", b"", b"MAIN", b"0", b"4",
            b"4", b"3", b"5", b"CT5"]
    commands = [b"", b"", b"GTITLE", b"", b"-F", b"MAINHDR", b"H",
                b"^4(^3M^4)^1essage Section", b"Messages", b"M", b"", b"-^", b"MSGS", b"",
                b"^4(^3Y^4)^1our settings", b"Settings", b"Y", b"", b"OP", b"1", b"UH"]
    return {
        "main": menu_lines(head + commands),
        "header-only": menu_lines(head),
        "unix-lines": b"\n".join(head + commands[:7]) + b"\n",
        "short": b"Title\r\nTwo\r\n",
        "bad-number": menu_lines(head[:10] + [b"four"] + head[11:]),
        "numbers": menu_lines(head[:9] + [b"  -300 x", b"+4", b"999999999999", b"200", b"255"] +
                              head[14:] + commands[:7]),
        "eof-mark": menu_lines(head) + b"\x1a" + menu_lines(commands),
        "trailing-line": menu_lines(head + commands) + b"\r\n",
    }


def scheme(seed):
    return bytes((seed * 7 + v * 31) & 0xFF for v in range(200))


def translate():
    return {
        "mci": scheme(1) + b"%BN %LO %AB#15 %AB#00 %AB# 7 %AB#99 %AB#01 %AB#-1 %AB#$A %ab %QQ 100%",
        "colours": scheme(2) + b"^1Hello ^2world ^^1 ^10 ^A ^",
        "mixed": scheme(3) + b"%^1 %%AB ^3%UB%AD x%A",
        "long": scheme(4) + b"%AB#05" * 60 + b"^5" * 40,
    }


def korvamci():
    def files(*contents):
        return b"".join(struct.pack("<H", len(c)) + c for c in contents)
    whole = bytes(range(231))
    return {
        "all": bytes([0, 0x0F]) + whole + files(b"%BN^1\r\n", b"^2 %AB#05", b"", b"x%"),
        "shared-base": bytes([2, 0x07]) + whole + files(b"one %LO", b"two ^3", b"three"),
        "backups": bytes([5, 0x89]) + whole + files(b"news", b"old"),
        "names": bytes([1, 0xF0]) + whole + files(b"%AB#00", b"^9", b"long", b"dots"),
        "short-scheme": bytes([8, 0x01]) + whole + files(b"%BN"),
        "no-scheme": bytes([16, 0x01]) + whole + files(b"%BN"),
    }


def dospath():
    return {
        "file": b"C:\\RG\\DATA\\USERS.DAT",
        "case": b"c:/rg/data/scheme.dat",
        "wildcard": b"C:\\RG\\DATA\\*.DAT\x00users.dat",
        "question": b"C:\\rg\\menus\\?AIN.MN?\x00MAIN.MNU",
        "climb": b"C:\\RG\\..\\TG\\.\\CONFIG.TG",
        "root": b"\\tmp\\x",
        "unmapped": b"D:\\X\\Y",
        "drive-only": b"C:",
        "links": b"C:\\LINKED\\DATA\\*.*\x00a.b.c",
        "loop": b"C:\\LOOP\\X",
    }


def board():
    # Changes as fuzz_board.cpp reads them: an operation, the file (or
    # directory, or field) it picks, its arguments.
    return {
        "plain": b"",
        "data-directory-is-renegade": bytes([1, 0, 0]),
        "list-path-climbs-to-the-root": bytes([1, 3, 24]),
        "message-path-climbs": bytes([1, 2, 5]),
        "two-areas-one-base": bytes([2, 0, 3, 7, 2, 0, 0, 8]),
        "dev-zero-for-mareas": bytes([3, 13, 2, 0]),
        "fifo-for-users": bytes([3, 17, 4, 0, 3, 1, 4, 0]),
        "dangling-base-file": bytes([3, 19, 3, 0]),
        "sparse-fbases": bytes([3, 3, 6, 0, 0xFF, 0xFF]),
        "data-directory-linked-outside": bytes([3, 4, 0x87, 0]),
        "menu-case-twin": bytes([4, 11]),
        "read-only-message-directory": bytes([5, 135, 2]),
        "users-hard-linked": bytes([6, 5, 1]),
        "mareas-linked-to-itself": bytes([3, 13, 1, 13]),
        "mareas-linked-to-history": bytes([3, 13, 1, 14]),
        "bytes-in-mbases": bytes([0, 2, 0x29, 0x00, 4, 0xFF, 0xFF, 0xFF, 0xFF]),
        # CONFIG.TG's file list path ".": the lists would be ".NEWUP.FB".
        "list-path-of-a-dot": bytes([1, 3, 224, 1]) + b".",
        "message-directory-is-renegade": bytes([1, 2, 224, 11]) + b"C:\\RG\\MSGS\\",
    }


def journal():
    # A layout byte (fuzz_journal.cpp), a JOURNAL, a zero byte and a DONE;
    # @T, @D and @O stand for the Telegard main, its data directory and a
    # directory outside.
    head = b"korva commit journal 1\nkeep\t1\n"
    done = b"korva commit finished\nafter\t@D/USERS.DAT\t1\t1\t1\t5\t1\n"
    return {
        "remove-outside": b"\x04" + head + b"entry\t@O/SENTINEL\t\t\nend\n",
        "one-over-another": b"\x04" + head + b"entry\t@O/SENTINEL\t@D/USERS.DAT\t\nend\n",
        "staged-form": b"\x0c" + head +
                       b"entry\t@D/USERS.DAT\t@D/.korva-new-1-2-USERS.DAT\t\t3\t1\nend\n",
        "kept-in-folder": b"\x08" + head + b"entry\t@D/USERS.DAT\t@D/.korva-new-1-2-USERS.DAT"
                          b"\t@T/KORVA-20200101-000000/0001-USERS.DAT\t3\t1\nend\n\x00" + done,
        "restore-over-outside": head + b"entry\t@O/SENTINEL\t\t@D/USERS.DAT\nend\n\x00" +
                                b"korva commit finished\nafter\t@O/SENTINEL\t0\t0\t0\t0\t0\n",
        "done-garbage": head + b"entry\t@D/USERS.DAT\t\t\nend\n\x00korva commit finished\n"
                        b"after\t@D/USERS.DAT\t1\tx\t99999999999999999999999\t1\t1\n",
        "journal-link": b"\x02" + head + b"entry\t@D/USERS.DAT\t\t\nend\n",
        "open-folder": b"\x05" + head + b"entry\t@D/USERS.DAT\t\t\nend\n",
    }


def main():
    for target, seeds in (("msgtext", msgtext()), ("menu", menu()), ("translate", translate()),
                          ("korvamci", korvamci()), ("dospath", dospath()),
                          ("board", board()), ("journal", journal())):
        folder = os.path.join(HERE, "corpus", target)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
