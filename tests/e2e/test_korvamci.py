"""korvamci in a real terminal: banner, syntax text, conversion, run-time error."""

import contextlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

from harness import SOURCE, Terminal, program, row_colours, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard.layouts import Scheme  # noqa: E402

SYNTAX_FIRST = "Syntax: KORVAMCI <filespec>"
SYNTAX_LAST = "to the directory you are running it from."


def scheme_bytes():
    """SCHEME.DAT with colour 1 yellow on black and colour 2 white on blue."""
    data = bytearray(Scheme.SIZE)
    data[Scheme.COLOURS.offset + 1] = 0x0E
    data[Scheme.COLOURS.offset + 2] = 0x1F
    return bytes(data)


@contextlib.contextmanager
def board_dir(files):
    path = tempfile.mkdtemp(prefix="korvamci-e2e-")
    try:
        for name, content in files.items():
            with open(os.path.join(path, name), "wb") as f:
                f.write(content)
        yield path
    finally:
        subprocess.run(["chattr", "-R", "-i", path], capture_output=True)
        shutil.rmtree(path, ignore_errors=True)


def read(path, name):
    with open(os.path.join(path, name), "rb") as f:
        return f.read()


def make_read_only(path):
    """Takes the write permissions away; for the superuser, whom they do not
    stop, sets the immutable flag. False when the file stays writable."""
    os.chmod(path, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    if os.geteuid() != 0:
        return True
    return subprocess.run(["chattr", "+i", path], capture_output=True).returncode == 0


def test_banner_and_syntax_without_an_argument():
    with board_dir({"SCHEME.DAT": scheme_bytes()}) as path:
        with Terminal("korvamci", cwd=path) as term:
            code = term.wait_exit()
            rows = term.rows()
            assert code == 0
            assert rows[0] == "\u2584" * 80
            assert rows[1] == ("\u2588 KORVAMCI - Renegade -> Telegard v3.0+ MCI/Colour Code"
                               " Conversion Utility     \u2588")
            assert rows[2][0] == "\u2593" and rows[2][-1] == "\u2588" and len(rows[2]) == 80
            assert rows[3][0] == "\u2592" and "man korvamci" in rows[3]
            assert rows[4] == "\u2580" * 80
            assert rows[5].strip() == ""
            assert rows[6].rstrip() == SYNTAX_FIRST
            assert rows[7].strip() == ""
            assert rows[8].startswith("IMPORTANT: Your Renegade SCHEME.DAT file must exist")
            assert rows[11].rstrip() == ("your RENEGADE\\DATA\\ directory and run it from there,"
                                         " or copy SCHEME.DAT")
            assert rows[12].rstrip() == SYNTAX_LAST
            colours = term.colours()
            title = row_colours(colours, 2)
            assert title[0][1] == {"fg": 94, "bg": 44}
            assert title[2][1] == {"fg": 97, "bg": 44}
            assert row_colours(colours, 7)[0][1]["fg"] in (None, 37)  # light grey
        assert sorted(os.listdir(path)) == ["SCHEME.DAT"]


def test_syntax_without_scheme_dat():
    with board_dir({"WELCOME.ANS": b"%LO"}) as path:
        with Terminal("korvamci", args=["*.ANS"], cwd=path) as term:
            assert term.wait_exit() == 1  # asked to convert, it could not
            screen = term.text()
            assert SYNTAX_FIRST in screen and SYNTAX_LAST in screen
            assert "*Done*" not in screen
            # Standard error names the directory it looked in.
            assert "korvamci: there is no SCHEME.DAT in %s" % os.path.realpath(path) in \
                screen.replace("\n", ""), screen
        assert read(path, "WELCOME.ANS") == b"%LO"
        assert sorted(os.listdir(path)) == ["WELCOME.ANS"]


def test_star_dot_star_in_the_data_directory_leaves_the_data_files():
    # Renegade's data files hold '%' and '^' bytes in their records; rewritten,
    # their records would no longer line up.
    records = bytes(range(256)) * 4 + b"%LO^1%BN#05"
    data = {name: records for name in ("USERS.DAT", "FBASES.DAT", "MBASES.DAT", "HISTORY.DAT",
                                       "EXTENDED.DAT")}
    with board_dir({"SCHEME.DAT": scheme_bytes(), "NEWS.ANS": b"%LO", **data}) as path:
        with Terminal("korvamci", args=["*.*"], cwd=path) as term:
            assert term.wait_exit() == 0, term.text()
            screen = term.text()
        for name in data:
            assert read(path, name) == records, name
        assert read(path, "NEWS.ANS") == b"~UA"
        assert sorted(os.listdir(path)) == sorted(["SCHEME.DAT", "NEWS.ANS", "NEWS.BAK", *data])
        assert screen.count("a data file of records, not a display file: left as it is") == 5
        assert "the colour scheme of this run: left as it is" in screen


def test_converts_files_with_backups():
    files = {
        "SCHEME.DAT": scheme_bytes(),
        "WELCOME.ANS": b"^1Welcome %BN!\r\nCaller %CN#05\r\n",
        "NEWS.ANS": b"%AB#00 ansi",
        "NEWS.ASC": b"^2ascii %LO",
        "OLD.BAK": b"%LO",
        "welcome2.ans": b"%LO",
    }
    with board_dir(files) as path:
        with Terminal("korvamci", args=["*.A*"], cwd=path) as term:
            assert term.wait_exit() == 0
            rows = [r.rstrip() for r in term.rows()]
            assert rows[6:17] == [
                "NEWS.ANS",
                "  1 MCI code and 0 colour codes translated, no warnings",
                "NEWS.ASC",
                "  NEWS.BAK is kept; this file's backup is NEWS.BK1",
                "  1 MCI code and 1 colour code translated, no warnings",
                "WELCOME.ANS",
                "  2 MCI codes and 1 colour code translated, no warnings",
                "welcome2.ans",
                "  1 MCI code and 0 colour codes translated, no warnings",
                "4 files converted, no warnings",
                "*Done*",
            ], rows
        assert read(path, "WELCOME.ANS") == b"`0EWelcome ~SA!\r\nCaller ~EL05~CC\r\n"
        assert read(path, "WELCOME.BAK") == files["WELCOME.ANS"]
        assert read(path, "NEWS.ANS") == b"~TG ansi"
        assert read(path, "NEWS.BAK") == files["NEWS.ANS"]
        assert read(path, "NEWS.ASC") == b"`1Fascii ~UA"
        assert read(path, "NEWS.BK1") == files["NEWS.ASC"]
        assert read(path, "OLD.BAK") == b"%LO"
        assert read(path, "welcome2.bak") == b"%LO"  # in the case of the name
        assert read(path, "SCHEME.DAT") == files["SCHEME.DAT"]
        assert not [n for n in os.listdir(path) if n.startswith(".")]


def test_three_runs_keep_every_original_and_every_argument_counts():
    files = {"SCHEME.DAT": scheme_bytes(), "A.ANS": b"%LO ^1 %%LO", "B.ANS": b"^2b"}
    with board_dir(files) as path:
        # As the shell passes an unquoted *.ANS: one name an argument.
        for run in range(3):
            with Terminal("korvamci", args=["A.ANS", "B.ANS"], cwd=path) as term:
                assert term.wait_exit() == 0, term.text()
                rows = [r.rstrip() for r in term.rows()]
                if run == 2:
                    # Converted text, which Renegade would show otherwise.
                    none = "  0 MCI codes and 0 colour codes translated, 1 warning"
                    differs = ("    looks different: Telegard draws the screen otherwise from "
                               "row 1, column 1")
                    assert rows[6:16] == [
                        "A.ANS", "  A.BAK is kept; this file's backup is A.BK2", none, differs,
                        "B.ANS", "  B.BAK is kept; this file's backup is B.BK2", none, differs,
                        "2 files converted, 2 warnings", "*Done*"], rows
        assert read(path, "A.BAK") == files["A.ANS"]  # the original, after three runs
        assert read(path, "A.BK1") == b"~UA `0E ~%LO"
        assert read(path, "A.BK2") == b"~UA `0E ~~UA"
        assert read(path, "B.BAK") == files["B.ANS"]
        with Terminal("korvamci", args=["*.TXT", "--help"], cwd=path) as term:
            assert term.wait_exit() == 0
        out = subprocess.run([program("korvamci"), "A.ANS", "-x"], capture_output=True, text=True)
        assert (out.returncode, out.stderr) == (2, "korvamci: unknown option '-x'\n"
                                                   "Try 'korvamci --help'.\n")
        with Terminal("korvamci", args=["*.TXT"], cwd=path) as term:
            assert term.wait_exit() == 1
            assert "No file matches *.TXT" in term.text()


def test_a_writer_appending_meanwhile_loses_no_line():
    """A program holds WELCOME.ANS open and appends 300 lines to it, one a
    millisecond, while korvamci runs over it five times: every line is in the
    file or in one of its backups."""
    files = {"SCHEME.DAT": scheme_bytes(), "WELCOME.ANS": b"^1Welcome %BN!\r\n"}
    lines = [b"line %03d\r\n" % n for n in range(300)]
    with board_dir(files) as path:
        go = os.path.join(path, "go")
        codes = os.path.join(path, "codes")

        def writer():
            fd = os.open(os.path.join(path, "WELCOME.ANS"), os.O_WRONLY | os.O_APPEND)
            try:
                for n, line in enumerate(lines):
                    os.write(fd, line)
                    if n == 10:
                        open(go, "w").close()
                    time.sleep(0.001)
            finally:
                os.close(fd)

        loop = ("while [ ! -e go ]; do sleep 0.001; done; for run in 1 2 3 4 5; do %s WELCOME.ANS; "
                "echo $? >> codes; done" % program("korvamci"))
        thread = threading.Thread(target=writer)
        with Terminal("/bin/bash", args=["-c", loop], cwd=path) as term:
            thread.start()
            assert term.wait_exit(timeout=30) == 0, term.text()
            thread.join()
        with open(codes) as f:
            ended = [int(c) for c in f.read().split()]
        assert len(ended) == 5 and set(ended) <= {0, 1}, ended
        kept = b"".join(read(path, name) for name in sorted(os.listdir(path))
                        if name.startswith("WELCOME."))
        lost = [line for line in lines if line not in kept]
        assert not lost, "%d of %d lines lost (exit codes %s)" % (len(lost), len(lines), ended)


def test_read_only_file_gives_the_run_time_error():
    files = {"SCHEME.DAT": scheme_bytes(), "A.TXT": b"%LO a", "B.TXT": b"%LO b"}
    with board_dir(files) as path:
        if not make_read_only(os.path.join(path, "B.TXT")):
            print("skipped: this process may write to any file")
            return
        with Terminal("korvamci", args=["*.TXT"], cwd=path) as term:
            code = term.wait_exit()
            screen = term.text()
            assert code == 5, screen
            assert "Runtime error 005 at " in screen
            assert "*Done*" not in screen
            rows = [r.rstrip() for r in term.rows()]
            assert rows[6:9] == [
                "A.TXT", "  1 MCI code and 0 colour codes translated, no warnings", "B.TXT"], rows
            modes = term.stty()
            assert " icanon" in modes and " echo" in modes
        assert read(path, "A.TXT") == b"~UA a"
        assert read(path, "B.TXT") == b"%LO b"
        assert not os.path.exists(os.path.join(path, "B.BAK"))


def tree_sums(top):
    """Every file under `top`: its path and content."""
    sums = {}
    for root, _, names in os.walk(top):
        for name in names:
            full = os.path.join(root, name)
            sums[os.path.relpath(full, top)] = read(root, name)
    return sums


def test_readme_steps_on_the_sample_board_leave_renegade_as_it_was():
    """The README's steps on the sample board: a dry run, then --into the
    Telegard installation; every Renegade file stays byte for byte as it was,
    the converted screens land in TG/TEXT, 50% off is named."""
    out = tempfile.mkdtemp(prefix="korvamci-sample-")
    try:
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "sampleboard",
                                                     "generate.py"), out], check=True)
        drive = os.path.join(out, "C")
        renegade = os.path.join(drive, "RG")
        text_dir = os.path.join(drive, "TG", "TEXT")
        os.makedirs(text_dir)
        before = tree_sums(renegade)
        data = os.path.join(renegade, "DATA")
        spec = os.path.join(renegade, "TEXT", "*.*")
        with Terminal("korvamci", args=["--dry-run", "--into", text_dir, spec], cwd=data) as term:
            assert term.wait_exit() == 0, term.text()
            screen = term.text()
        assert "4 files checked, nothing written, 2 warnings" in screen, screen
        assert os.listdir(text_dir) == []
        with Terminal("korvamci", args=["--strict", "--into", text_dir, spec], cwd=data) as term:
            assert term.wait_exit() == 3, term.text()  # the warning, under --strict
            screen = term.text()
        assert 'line 1, column 10: "% o" looks like text; the % becomes ~' in screen, screen
        assert "4 files converted, 2 warnings" in screen, screen
        assert tree_sums(renegade) == before
        assert sorted(os.listdir(text_dir)) == ["LASTCALL.MSG", "NEWS.ASC", "SALE.ASC",
                                                "WELCOME.ANS"]
        assert read(text_dir, "LASTCALL.MSG").startswith(b"Name: ~EL20~SA Calls: ~EL05~CC")
        assert b"\x1b[1;33;44m Welcome to ~SA " in read(text_dir, "WELCOME.ANS")
        assert read(text_dir, "SALE.ASC").startswith(b"`0ESave 50~ off`07")
        # A second run keeps the first run's files under the backup rule.
        with Terminal("korvamci", args=["--into", text_dir, spec], cwd=data) as term:
            assert term.wait_exit() == 0, term.text()
        assert "NEWS.BAK" in os.listdir(text_dir)
        assert tree_sums(renegade) == before
    finally:
        shutil.rmtree(out, ignore_errors=True)


# --into, --dry-run, warnings and exit codes: arguments, files before, exit
# code, files after (None: as before), what the screen or standard error says.
SALE = b"Save 50% off %XY\r\n"
CASES = [
    ("warnings leave exit 0", ["SALE.ANS"], {"SALE.ANS": SALE}, 0,
     {"SALE.ANS": b"Save 50~ off ~XY\r\n", "SALE.BAK": SALE},
     "line 1, column 14: %XY is no MCI code; it becomes ~XY"),
    ("--strict makes them exit 3", ["--strict", "SALE.ANS"], {"SALE.ANS": SALE}, 3,
     {"SALE.ANS": b"Save 50~ off ~XY\r\n", "SALE.BAK": SALE}, "1 file converted, 3 warnings"),
    ("the converted screen looks different", ["SALE.ANS"], {"SALE.ANS": SALE}, 0,
     {"SALE.ANS": b"Save 50~ off ~XY\r\n", "SALE.BAK": SALE},
     "looks different: Telegard draws the screen otherwise from row 1, column 8"),
    ("--dry-run writes nothing", ["--dry-run", "--strict", "SALE.ANS"], {"SALE.ANS": SALE}, 3,
     None, "would rewrite it, keeping the original as SALE.BAK"),
    ("--into the files' own directory is refused", ["--into", ".", "SALE.ANS"],
     {"SALE.ANS": SALE}, 2, None, "is the directory of SALE.ANS itself"),
    ("--into a missing directory is refused", ["--into", "NOPE", "SALE.ANS"],
     {"SALE.ANS": SALE}, 2, None, "korvamci: --into NOPE: there is no such directory"),
    ("--into an unwritable directory is refused", ["--into", "OUT", "SALE.ANS"],
     {"SALE.ANS": SALE}, 2, None,
     "korvamci: --into OUT: this user cannot write in that directory"),
    ("--into a file is refused", ["--into", "SALE.ANS", "SALE.ANS"],
     {"SALE.ANS": SALE}, 2, None, "korvamci: --into SALE.ANS: not a directory"),
    ("a binary file with broken escapes is converted and named",
     ["--into", "OUT", "JUNK.BIN"], {"JUNK.BIN": b"\x00\x1b[12\x1b\x01^1" * 2000}, 0,
     None, "a NUL byte: binary, not a display file"),
]


def test_into_dry_run_warnings_and_exit_codes():
    for what, args, files, code, after, says in CASES:
        with board_dir({"SCHEME.DAT": scheme_bytes(), **files}) as path:
            out = os.path.join(path, "OUT")
            os.mkdir(out)
            if "unwritable" in what:
                os.chmod(out, 0o555)
                if os.geteuid() == 0 and subprocess.run(["chattr", "+i", out],
                                                        capture_output=True).returncode != 0:
                    print("skipped: this process may write in any directory")
                    continue
            with Terminal("korvamci", args=args, cwd=path) as term:
                assert term.wait_exit(timeout=20) == code, (what, term.text())
                screen = term.text().replace("\n", "")
            assert says in screen, (what, screen)
            kept = {name: read(path, name) for name in os.listdir(path)
                    if name not in ("SCHEME.DAT", "OUT")}
            assert kept == (files if after is None else after), what
            if "unwritable" in what:
                subprocess.run(["chattr", "-i", out], capture_output=True)
                assert os.listdir(out) == []
            elif "OUT" in args:
                assert read(os.path.join(path, "OUT"), "JUNK.BIN").startswith(b"\x00\x1b[12")


if __name__ == "__main__":
    run_tests(globals())
