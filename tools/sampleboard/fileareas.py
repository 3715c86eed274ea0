"""The file areas: FBASES.DAT, EXTENDED.DAT and every area's .DIR list.

Some areas keep their list in Renegade's data directory, others (bit 2 of
byte 163) in their own directory, as C:\\RG\\FILES\\UTILS\\UTILS.DIR. The board
imitates Renegade 10-31, which keeps nine extended description lines per
file: answer 2 at korva's version question. write_extended(board, 4) rewrites
EXTENDED.DAT as Renegade 10-05 keeps it, four lines per file (answer 1).

What was written is left in board.file_areas: a list of Area, each with its
files, for tests to check the converted lists against. The large board
(--file-areas, --files-per-area) is written area by area and not kept.
"""

import datetime

from sampleboard.layouts import Config, ExtendedLine, FileArea, FileEntry
from sampleboard.records import Record, write_records

AREA_SIZE, ENTRY_SIZE, LINE_SIZE = FileArea.SIZE, FileEntry.SIZE, ExtendedLine.SIZE
OWN_DIRECTORY = FileArea.LIST_IN_AREA_DIRECTORY  # the list lies in the area's directory

# RENEGADE.DAT: the archivers' extensions (Config.archiver_extension(n)).
ARCHIVERS = ["ZIP", "ARJ", "LZH", "ARC", "PAK", "ZOO", "RAR", "SQZ"]


class Area:
    def __init__(self, name, file_name, directory, archiver, flags, acs, files):
        self.name = name                # with caret colour codes and MCI codes
        self.file_name = file_name      # the base name of its lists
        self.directory = directory
        self.archiver = archiver        # 0: none
        self.flags = flags              # byte 163
        self.acs = acs                  # the three texts at 164, 185 and 206
        self.files = files

    @property
    def own_directory(self):
        return bool(self.flags & OWN_DIRECTORY)


class File:
    def __init__(self, name, size, date, description, extended=(), flags=0, downloads=0,
                 points=0, uploader="Sysop"):
        self.name = name
        self.size = size
        self.date = date                    # "YYYY-MM-DD"
        self.description = description
        self.extended = list(extended)      # the further lines, up to nine
        self.flags = flags                  # byte 135
        self.downloads = downloads          # the word at 74
        self.points = points                # the word at 76
        self.uploader = uploader
        self.group = -1                     # set when EXTENDED.DAT is written

    @property
    def days(self):
        """The date as Renegade keeps it: days since 1985-01-01."""
        return (datetime.date.fromisoformat(self.date) - datetime.date(1985, 1, 1)).days


def sample_areas():
    return [
        Area("^5General ^3Uploads", "NEWUP", "C:\\RG\\FILES\\NEWUP\\", 1, 0x01,
             ("", "s10", "s20"), [
                 File("pkz204g.exe", 202574, "1993-02-01", "PKZIP 2.04g - the standard archiver",
                      ["PKWARE's compression utilities:", "PKZIP, PKUNZIP, ZIP2EXE and",
                       "PKZIPFIX, with the manual."], downloads=312, points=5),
                 File("arj241a.exe", 248213, "1993-11-15", "ARJ 2.41a by Robert Jung",
                      ["Archiver with multiple volumes,", "", "self-extracting archives and",
                       "long comments."], downloads=88, points=5),
                 File("newfile.zip", 14336, "1995-05-02", "Not yet looked at by the sysop",
                      flags=0x01, uploader="Jack Phlash"),
                 File("lha213.exe", 47008, "1991-04-04", "LHA 2.13 archiver by Haruyasu Yoshizaki"),
             ]),
        Area("^3Utilities ^7for %BN", "UTILS", "C:\\RG\\FILES\\UTILS\\", 1, OWN_DIRECTORY,
             ("", "", ""), [
                 File("4dos55a.zip", 812004, "1995-03-20", "4DOS 5.5 command interpreter",
                      ["JP Software's replacement for COMMAND.COM.", "Command line editing,",
                       "aliases, batch file extensions, file", "descriptions, a full-screen",
                       "help system, swapping to XMS, EMS or", "disk, and much more.",
                       "Shareware: register with JP Software.", "Requires DOS 3.0 or later.",
                       "Uploaded by the author's distributor."],
                      downloads=41, points=10),
                 File("qemm75.zip", 1183744, "1994-08-30", "QEMM 7.5 patch",
                      ["Quarterdeck memory manager patch", "for version 7.0x to 7.5.", "",
                       "Run QPATCH from the QEMM directory.", "Back up your files first!",
                       "", "", "", ""], downloads=19),
                 File("ddir24.zip", 30880, "1992-06-11", "Directory lister with colours",
                      # 49 characters: Telegard keeps the first 45.
                      ["Sorted, coloured directory lists with size totals"], flags=0x08),
             ]),
        Area("^4Games ^6& Fun", "GAMES", "C:\\RG\\FILES\\GAMES\\", 2, OWN_DIRECTORY | 0x30,
             ("s20", "s30", ""), [
                 File("doom19s.zip", 2394707, "1995-02-01", "DOOM v1.9 shareware episode",
                      ["id Software's 3-D action game.", "Episode 1: Knee-Deep in the Dead.",
                       "Needs a 386 and 4 MB of memory."], downloads=1024, points=20),
                 File("wolf3d14.zip", 702561, "1993-05-17", "Wolfenstein 3-D v1.4 shareware",
                      ["", "Lines after an empty first line are dropped."], downloads=400),
                 File("tetris.zip", 28519, "1989-12-24", "Tetris clone for EGA and VGA",
                      flags=0x0B),
             ]),
        Area("^1Text Files", "TEXTS", "C:\\RG\\FILES\\TEXTS\\", 0, 0x10, ("", "", ""), [
            File("fidonews.txt", 18432, "1995-05-08", "FidoNews 12-19, the weekly newsletter",
                 ["FidoNet's own newsletter: articles,", "notices and the net's calendar.",
                  "", "Free to copy."]),
            File("rules.txt", 2048, "1994-01-01", "The rules of this board"),
        ]),
        Area("^8Empty Area", "EMPTY", "C:\\RG\\FILES\\EMPTY\\", 1, 0x00, ("", "", ""), []),
    ]


ADJECTIVES = ["fast", "tiny", "super", "mega", "easy", "neat", "quick", "smart"]
NOUNS = ["dir", "edit", "menu", "view", "sort", "copy", "find", "term"]


def more_files(board, count):
    """Further files for a larger board (--scale), made from board.random."""
    files = []
    for _ in range(count):
        name = board.random.choice(ADJECTIVES) + board.random.choice(NOUNS)
        name = (name[:6] + "%02d" % board.random.randint(10, 99)) + ".zip"
        lines = board.random.randint(0, 9)
        extended = ["%s line %d" % (name, k + 1) for k in range(lines)]
        if lines > 2 and board.random.random() < 0.3:
            extended[board.random.randrange(1, lines)] = ""
        day = datetime.date(1990, 1, 1) + datetime.timedelta(board.random.randint(0, 1950))
        files.append(File(name, board.random.randint(1000, 3000000), day.isoformat(),
                          "A %s utility" % name[:-4], extended,
                          downloads=board.random.randint(0, 200)))
    return files


def area_record(area):
    r = Record(AREA_SIZE)
    r.set(FileArea.AREA_NAME, area.name)
    r.set(FileArea.FILE_NAME, area.file_name)
    r.set(FileArea.AREA_DIRECTORY, area.directory)
    r.set(FileArea.ARCHIVER, area.archiver)
    r.set(FileArea.FLAGS, area.flags)
    for field, acs in zip((FileArea.ACCESS, FileArea.UPLOAD_ACCESS, FileArea.DOWNLOAD_ACCESS),
                          area.acs):
        r.set(field, acs)
    return r


def entry_record(f):
    r = Record(ENTRY_SIZE)
    r.set(FileEntry.FILE_NAME, f.name)
    r.set(FileEntry.DESCRIPTION, f.description)
    r.set(FileEntry.DOWNLOADS, f.downloads)
    r.set(FileEntry.FILE_POINTS, f.points)
    r.set(FileEntry.SIZE_REMAINDER, f.size % 128)
    r.set(FileEntry.BLOCKS, f.size // 128)
    r.set(FileEntry.UPLOADER, f.uploader)
    r.set(FileEntry.FILE_DATE, f.days)
    r.set(FileEntry.DESCRIPTION_GROUP, f.group)
    r.set(FileEntry.FLAGS, f.flags)
    return r


def list_path(board, area):
    directory = area.directory if area.own_directory else board.renegade_data
    return directory + area.file_name + ".DIR"


def write_extended(board, lines_per_file):
    """EXTENDED.DAT with `lines_per_file` lines per file (a description's
    further lines cut to as many), the group numbers in order, and every
    .DIR list with the group numbers."""
    records = []
    group = 0
    for area in board.file_areas:
        for f in area.files:
            if f.extended:
                f.group = group
                group += 1
                lines = (f.extended + [""] * lines_per_file)[:lines_per_file]
                records += [Record(LINE_SIZE).set(ExtendedLine.LINE, line) for line in lines]
            else:
                f.group = -1
    write_records(board.host(board.renegade_data + "EXTENDED.DAT"), records)
    for area in board.file_areas:
        write_records(board.host(list_path(board, area)), [entry_record(f) for f in area.files])
    board.extended_lines_per_file = lines_per_file


def line_record(text):
    """An EXTENDED.DAT line, as Record(LINE_SIZE).set(ExtendedLine.LINE, text) makes it."""
    raw = text.encode("cp437")[:LINE_SIZE - 1]
    return bytes((len(raw),)) + raw + bytes(LINE_SIZE - 1 - len(raw))


COLOURS = "123456789"
SUBJECTS = ["Utilities", "Games", "ANSI Art", "Programming", "Text Files", "Graphics",
            "Sound", "Communications", "Business", "Windows", "OS/2", "Amiga"]


def large_area(board, a):
    """File area `a` of the large board, with board.sizes.files_per_area files:
    nine in ten with extended lines (one to nine), a third of the areas keeping
    their list in their own directory."""
    rnd = board.random
    number = a + 1
    name = "^%s%s ^%s%d" % (COLOURS[a % 9], SUBJECTS[a % len(SUBJECTS)], COLOURS[(a + 4) % 9],
                            number)
    flags = (OWN_DIRECTORY if a % 3 == 1 else 0) | (0x10 if a % 5 == 0 else 0)
    area = Area(name, "FA%03d" % number, "C:\\RG\\FILES\\FA%03d\\" % number, a % 9, flags,
                ("", "s%d" % (a % 50), ""), [])
    for k in range(board.sizes.files_per_area):
        stem = rnd.choice(ADJECTIVES) + rnd.choice(NOUNS)
        name = "%s%02d.zip" % (stem[:6], k % 100)
        lines = rnd.randint(1, 9) if rnd.random() < 0.9 else 0
        extended = ["%s: %s line %d of its description" % (name, SUBJECTS[k % 12], n + 1)
                    for n in range(lines)]
        if lines > 2 and rnd.random() < 0.2:
            extended[rnd.randrange(1, lines)] = ""
        day = datetime.date(1986, 1, 1) + datetime.timedelta(rnd.randint(0, 3700))
        area.files.append(File(name, rnd.randint(1000, 3_000_000), day.isoformat(),
                               "The %s program, version %d.%d" % (stem, k % 7, k % 10), extended,
                               flags=0x01 if k % 97 == 0 else 0, downloads=rnd.randint(0, 500),
                               points=rnd.randint(0, 20)))
    return area


def build_large(board):
    sizes = board.sizes
    board.file_areas = None
    records = []
    group = files = 0
    with open(board.host(board.renegade_data + "EXTENDED.DAT"), "wb") as extended:
        for a in range(sizes.file_areas):
            area = large_area(board, a)
            board.host(area.directory)
            lines = []
            for f in area.files:
                if f.extended:
                    f.group = group
                    group += 1
                    lines += [line_record(t) for t in (f.extended + [""] * 9)[:9]]
            extended.write(b"".join(lines))
            with open(board.host(list_path(board, area)), "wb") as out:
                out.write(b"".join(bytes(entry_record(f)) for f in area.files))
            records.append(area_record(area))
            files += len(area.files)
    write_records(board.host(board.renegade_data + "FBASES.DAT"), records)
    board.extended_lines_per_file = 9
    board.totals.update(file_areas=len(records), files=files, described_files=group)


def build(board):
    for n, extension in enumerate(ARCHIVERS, start=1):
        if not board.renegade.get(Config.archiver_extension(n)):  # unless the settings gave one
            board.renegade.set(Config.archiver_extension(n), extension)
    if board.sizes is not None:
        return build_large(board)
    board.file_areas = sample_areas()
    if board.scale > 1:
        for area in board.file_areas[:-1]:  # the empty area stays empty
            area.files += more_files(board, (board.scale - 1) * len(area.files))
    for area in board.file_areas:
        board.host(area.directory)
    write_records(board.host(board.renegade_data + "FBASES.DAT"),
                  [area_record(a) for a in board.file_areas])
    write_extended(board, 9)
