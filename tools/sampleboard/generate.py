"""Writes a sample pair of installations: a Renegade board to convert and a
fresh Telegard v3.0 installation to convert it over.

    python3 tools/sampleboard/generate.py OUT [--seed N] [--scale N]

OUT/C is drive C: (run korva with KORVA_DRIVE_C=OUT/C). The Renegade board is
C:\\RG (data in C:\\RG\\DATA\\), the Telegard installation C:\\TG. Each part of
the board is written by its own module beside this one; a module that is not
there yet is skipped.
"""

import argparse
import importlib
import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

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
]


class Board:
    """The board being written: where things go, and the records shared by modules."""

    def __init__(self, out, seed=1995, scale=1):
        self.out = os.path.abspath(out)
        self.drive = os.path.join(self.out, "C")
        self.random = random.Random(seed)
        self.scale = scale
        self.renegade = Record(9471)  # RENEGADE.DAT, written at the end
        self.telegard = Record(7076)  # CONFIG.TG, written at the end
        self.scheme = Record(231)     # SCHEME.DAT, written at the end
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
    parser.add_argument("--scale", type=int, default=1,
                        help="multiplies the number of users, files and messages")
    args = parser.parse_args(argv)
    board = Board(args.out, args.seed, args.scale)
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
    return board


if __name__ == "__main__":
    main()
