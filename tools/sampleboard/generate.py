"""Writes a sample pair of installations: a Renegade board to convert and a
fresh Telegard v3.0 installation to convert it over.

    python3 tools/sampleboard/generate.py OUT [--seed N] [--scale N]
    python3 tools/sampleboard/generate.py OUT --large [--users N] [--message-areas N] ...

OUT/C is drive C: (run korva with KORVA_DRIVE_C=OUT/C). The Renegade board is
C:\\RG (data in C:\\RG\\DATA\\), the Telegard installation C:\\TG. Each part of
the board is written by its own module beside this one; a module that is not
there yet is skipped.

Without --large this is the sample board the end-to-end tests compare with
(--scale multiplies its users, files and messages). With --large it is a
board of a busy system's size, for measuring the conversion: by default
20,000 users, 100 file areas of 1,000 files with extended descriptions, 50
message areas of 4,000 messages averaging 1.5 KB (one in 400 of about 60 KB),
ten years of daily history and 50 menus; each size has its own option. The
large board's sizes and totals are written to OUT/board.txt.
"""

import argparse
import dataclasses
import importlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from sampleboard import layouts, telegard_layouts  # noqa: E402
from sampleboard.records import Record  # noqa: E402

# The modules, in the order they run. Each has build(board).
MODULES = [
    "renegade_base",   # RENEGADE.DAT directories, SCHEME.DAT
    "telegard_base",   # CONFIG.TG, the Telegard data directory, HISTORY.DAT, MAREAS.DAT record 0
    "settings",        # the system settings of RENEGADE.DAT
    "users",
    "history",
    "fileareas",
    "messages",
    "menus",
    "displayfiles",    # a few display files in C:\\RG\\TEXT\\, for korvamci
]


@dataclasses.dataclass
class Sizes:
    """The sizes of the large board (--large), each with its option."""
    users: int = 20_000
    file_areas: int = 100
    files_per_area: int = 1_000
    message_areas: int = 50
    messages_per_area: int = 4_000
    message_size: int = 1_536      # the average stored text, long messages included
    long_every: int = 400          # one message in this many is about 60 KB (0: none)
    history_years: int = 10
    menus: int = 50

    @staticmethod
    def option(field):
        return "--" + field.name.replace("_", "-")


class Board:
    """The board being written: where things go, and the records shared by modules."""

    def __init__(self, out, seed=1995, scale=1, sizes=None):
        self.out = os.path.abspath(out)
        self.drive = os.path.join(self.out, "C")
        self.random = random.Random(seed)
        self.scale = scale
        self.sizes = sizes            # None: the sample board
        self.totals = {}              # what the large board holds, for board.txt
        self.renegade = Record(layouts.Config.SIZE)  # RENEGADE.DAT, written at the end
        self.telegard = Record(telegard_layouts.Config.SIZE)  # CONFIG.TG, written at the end
        self.scheme = Record(layouts.Scheme.SIZE)  # SCHEME.DAT, written at the end
        self.env = {"KORVA_DRIVE_C": self.drive, "RENEGADE": "C:\\RG", "TELEGARD": "C:\\TG"}

    def host(self, dos_path):
        """The host path of a C: path; directories are made as needed."""
        assert dos_path[:3].upper() == "C:\\", dos_path
        parts = [p for p in dos_path[3:].split("\\") if p]
        path = os.path.join(self.drive, *parts)
        os.makedirs(os.path.dirname(path) if not dos_path.endswith("\\") else path, exist_ok=True)
        return path

    def write(self, dos_path, data):
        with open(self.host(dos_path), "wb") as f:
            f.write(data)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("out")
    parser.add_argument("--seed", type=int, default=1995)
    parser.add_argument("--fields", metavar="FILE",
                        help="also write the value of every named Renegade field to FILE "
                             "(sampleboard/layouts.py)")
    parser.add_argument("--scale", type=int, default=1,
                        help="multiplies the number of users, files and messages")
    parser.add_argument("--large", action="store_true",
                        help="a large board, sized by the options below")
    for field in dataclasses.fields(Sizes):
        parser.add_argument(Sizes.option(field), type=int, metavar="N",
                            help="large board: %s (default %s)" % (
                                field.name.replace("_", " "), "{:,}".format(field.default)))
    args = parser.parse_args(argv)
    sizes = None
    given = {f.name: getattr(args, f.name) for f in dataclasses.fields(Sizes)
             if getattr(args, f.name) is not None}
    if args.large:
        sizes = Sizes(**given)
        if args.scale != 1:
            parser.error("--scale is for the sample board, not with --large")
    elif given:
        parser.error("%s sizes the large board: add --large" %
                     Sizes.option(next(f for f in dataclasses.fields(Sizes) if f.name in given)))
    board = Board(args.out, args.seed, args.scale, sizes)
    for name in MODULES:
        try:
            module = importlib.import_module("sampleboard." + name)
        except ModuleNotFoundError as missing:
            if missing.name == "sampleboard." + name:
                continue
            raise
        module.build(board)
    board.write("C:\\RG\\RENEGADE.DAT", bytes(board.renegade))
    board.write("C:\\TG\\CONFIG.TG", bytes(board.telegard))
    board.write(board.renegade_data + "SCHEME.DAT", bytes(board.scheme))
    with open(os.path.join(board.out, "env.sh"), "w") as f:
        for key, value in board.env.items():
            f.write("export %s='%s'\n" % (key, value))
    if args.fields:
        from sampleboard.layouts import field_lines
        with open(args.fields, "wb") as f:
            f.write(field_lines(board))
    if sizes is not None:
        with open(os.path.join(board.out, "board.txt"), "w") as f:
            for field in dataclasses.fields(Sizes):
                f.write("%s %d\n" % (Sizes.option(field), getattr(sizes, field.name)))
            for key, value in board.totals.items():
                f.write("%s %d\n" % (key, value))
    return board


if __name__ == "__main__":
    main()
