"""How korva ends, as a script sees it: one table of endings, each a command
line and an edit of the sample board, with the exit code, the line on
standard error and the last line of the --report file. A run exits non-zero
exactly when it did not do all it was asked."""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import SOURCE, make_board, program, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import layouts as rg  # noqa: E402
from sampleboard import telegard_layouts as tg  # noqa: E402

ANSWERS = ["--renegade", "C:\\RG", "--telegard", "C:\\TG", "--renegade-version", "10-05"]


def remove(path):
    return lambda drive: os.remove(os.path.join(drive, path))


def shorten(path, size):
    def edit(drive):
        with open(os.path.join(drive, path), "r+b") as f:
            f.truncate(size)
    return edit


# (what, arguments, keys on standard input, board edit, exit code,
#  standard error (a regular expression, ROOT the board's drive directory),
#  the report's last line (a regular expression; None: no report))
ENDINGS = [
    ("a finished run", ["--yes", "--messages", "jam", *ANSWERS], "", None, 0, r"",
     r"The run finished: every stage ran\."),
    ("the sysop says N", [], "N", None, 0, r"",
     r"The run was aborted at the confirmation: nothing was read or written\."),
    ("no Renegade directory", ["--yes", "--messages", "jam", "--renegade", "C:\\XX"], "", None, 3,
     r"korva: C:\\XX\\RENEGADE\.DAT does not exist: there is no directory ROOT/XX\n",
     r"The run was aborted in the set-up: C:\\XX\\RENEGADE\.DAT does not exist: .*\. "
     r"Nothing was written\."),
    ("no RENEGADE.DAT", ["--yes", "--messages", "jam", *ANSWERS], "", remove("RG/RENEGADE.DAT"),
     2, r"korva: C:\\RG\\RENEGADE\.DAT does not exist \(looked for ROOT/RG/RENEGADE\.DAT\)\n",
     r"The run was aborted in the set-up: .*Nothing was written\."),
    ("no CONFIG.TG", ["--yes", "--messages", "jam", *ANSWERS], "", remove("TG/CONFIG.TG"), 2,
     r"korva: C:\\TG\\CONFIG\.TG does not exist \(looked for ROOT/TG/CONFIG\.TG\)\n",
     r"The run was aborted in the set-up: .*Nothing was written\."),
    ("an unmapped drive", ["--yes", "--messages", "jam", *ANSWERS, "--telegard", "D:\\TG"], "",
     None, 15, r"korva: D:\\TG\\CONFIG\.TG: invalid drive D: \(map it with --drive D=DIR .*\)\n",
     r"The run was aborted in the set-up: .*Nothing was written\."),
    ("--yes with no format for the areas", ["--yes", *ANSWERS], "", None, 2,
     r"korva: --yes: no format for the message area\(s\) EMAIL, .*\n",
     r"The run was aborted in the set-up: --yes: no format .*Nothing was written\."),
    ("the keys run out at the confirmation", ANSWERS, "", None, 1,
     r"korva: the keyboard input ended while a key was awaited; nothing more was done\.\n",
     r"The run stopped at the confirmation: the keyboard input ended while a key was awaited\. "
     r"Nothing of either installation was changed\."),
    ("the keys run out at a message area", ANSWERS, "Y", None, 1,
     r"korva: the keyboard input ended .*\n",
     r"The run stopped in the message areas stage: the keyboard input ended .*\. "
     r"Nothing of either installation was changed\."),
    ("a short SCHEME.DAT", ["--yes", "--messages", "jam", *ANSWERS], "",
     shorten("RG/DATA/SCHEME.DAT", 100), 100, r"korva: .*SCHEME\.DAT.*\n",
     r"The run stopped in the set-up stage: Runtime error 100 at .*Nothing of either "
     r"installation was changed\."),
    ("a report that cannot be written", ["--yes", "--messages", "jam", *ANSWERS, "--report",
                                         "/nonexistent/report.txt"], "", None, 2,
     r"korva: --report: cannot write /nonexistent/report\.txt: No such file or directory\n", None),
]


def korva(drive, arguments, keys, report, stdin=None):
    """korva with the keys on standard input and no controlling terminal."""
    args = list(arguments)
    if "--report" not in args:
        args += ["--report", report]
    env = {k: v for k, v in os.environ.items()
           if k not in ("RENEGADE", "RG", "TELEGARD", "TG", "BBS")}
    env["KORVA_DRIVE_C"] = drive
    if stdin is None:
        keys_file = tempfile.TemporaryFile("w+")
        keys_file.write(keys)
        keys_file.seek(0)
        stdin = keys_file
    return subprocess.Popen([program("korva"), *args], stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env, start_new_session=True)


def last_line(path):
    with open(path) as f:
        return f.read().rstrip("\n").split("\n")[-1]


@contextlib.contextmanager
def edited_copy(template, edit):
    """A copy of the template board's drive with one edit; removed after."""
    work = tempfile.mkdtemp(prefix="korva-ending-")
    try:
        drive = os.path.join(work, "C")
        shutil.copytree(template.drive, drive, symlinks=True)
        if edit:
            edit(drive)
        yield work, drive
    finally:
        for root, dirs, _ in os.walk(work):  # read-only directories too
            for d in dirs:
                os.chmod(os.path.join(root, d), 0o755)
        shutil.rmtree(work, ignore_errors=True)


def test_the_table_of_endings():
    template = make_board()
    failures = []
    for what, arguments, keys, edit, code, stderr, report_line in ENDINGS:
        with edited_copy(template, edit) as (work, drive):
            report = os.path.join(work, "report.txt")
            process = korva(drive, arguments, keys, report)
            _, err = process.communicate(timeout=120)
            if process.returncode != code:
                failures.append("%s: exit code %d, not %d (%s)" % (what, process.returncode,
                                                                   code, err))
            if not re.fullmatch(stderr.replace("ROOT", re.escape(drive)), err):
                failures.append("%s: standard error is %r" % (what, err))
            if report_line is None:
                if os.path.exists(report):
                    failures.append("%s: a report was written" % what)
            elif not os.path.exists(report):
                failures.append("%s: no report" % what)
            elif not re.fullmatch(report_line, last_line(report)):
                failures.append("%s: the report ends %r" % (what, last_line(report)))
    assert not failures, "\n".join(failures)


def test_ctrl_c_is_an_ending_too():
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    # Standard input stays open (and empty) until korva has ended: korva
    # waits at the confirmation until the signal comes.
    process = korva(board.drive, ANSWERS, None, report, stdin=subprocess.PIPE)
    time.sleep(2.0)
    process.send_signal(signal.SIGINT)
    process.wait(timeout=30)
    err = process.stderr.read()
    process.stdin.close()
    process.stdout.close()
    process.stderr.close()
    assert process.returncode == 255, err
    assert "the run was interrupted by Ctrl-C" in err
    assert re.fullmatch(r"The run stopped at the confirmation: Runtime error 255 at .*\. "
                        r"Nothing of either installation was changed\.", last_line(report))



def read_only(path):
    return lambda drive: os.chmod(os.path.join(drive, path), 0o555)


def directory(path):
    return lambda drive: os.mkdir(os.path.join(drive, path))


def no_number(drive):
    menus = os.path.join(drive, "RG", "MENUS")
    name = sorted(os.listdir(menus))[0]
    with open(os.path.join(menus, name), "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[9] = b"x"  # the header's first number line
    with open(os.path.join(menus, name), "wb") as f:
        f.write(b"\r\n".join(lines))


# (what, board edit, extra environment, the --check row that says why)
CHECKS = [
    ("a read-only message directory", read_only("TG/MSGS"), {}, r"READ-ONLY\s+C:\\TG\\MSGS\\"),
    ("a read-only Telegard history", lambda d: os.chmod(os.path.join(d, "TG/DATA/HISTORY.DAT"),
                                                        0o444), {},
     r"READ-ONLY\s+C:\\TG\\DATA\\HISTORY\.DAT"),
    ("a directory named GENERAL.JHR", directory("TG/MSGS/GENERAL.JHR"), {},
     r"BLOCKED\s+C:\\TG\\MSGS\\GENERAL\.JHR"),
    ("a menu number line without a number", no_number, {}, r"UNUSABLE\s+C:\\RG\\MENUS\\"),
    ("RENEGADE on an unmapped drive", None, {"RENEGADE": "D:\\RG"},
     r"UNMAPPED\s+D:\\RG\\RENEGADE\.DAT\s+from RENEGADE"),
]


def test_check_predicts_the_run():
    template = make_board()
    failures = []
    for what, edit, env, row in CHECKS:
        with edited_copy(template, edit) as (work, drive):
            given = [] if env else ["--renegade", "C:\\RG"]
            base = {k: v for k, v in os.environ.items()
                    if k not in ("RENEGADE", "RG", "TELEGARD", "TG", "BBS")}
            base.update(env, KORVA_DRIVE_C=drive)
            check = subprocess.run([program("korva"), "--check", *given, "--telegard", "C:\\TG"],
                                   capture_output=True, text=True, env=base)
            if check.returncode != 1 or not re.search(row, check.stdout):
                failures.append("%s: --check exits %d:\n%s" % (what, check.returncode,
                                                               check.stdout))
            # The run that --check said could not go ahead does not finish.
            run = subprocess.run([program("korva"), "--yes", "--messages", "jam", "--no-backup",
                                  *given, "--telegard", "C:\\TG"], capture_output=True,
                                 text=True, env=base, stdin=subprocess.DEVNULL,
                                 start_new_session=True)
            if run.returncode == 0:
                failures.append("%s: the run exits 0" % what)
    assert not failures, "\n".join(failures)


def jam_files(drive):
    msgs = os.path.join(drive, "TG", "MSGS")
    return {name: open(os.path.join(msgs, name), "rb").read() for name in os.listdir(msgs)
            if os.path.splitext(name)[1].upper() in (".JHR", ".JDT", ".JDX", ".JLR")}


def test_a_run_in_the_other_format_counts_what_the_earlier_one_left_and_removes_it_on_request():
    """The last screen gives the count and size of the earlier format's files,
    the report lists them; --remove-leftovers takes them out in the commit,
    kept in the safety folder, so RESTORE.SH brings them back."""
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    for messages in ("jam", "squish"):
        process = korva(board.drive, ["--yes", "--messages", messages, "--no-backup", *ANSWERS],
                        "", report)
        out, err = process.communicate(timeout=120)
        assert process.returncode == 0, err
    jam = jam_files(board.drive)
    assert len(jam) > 10
    left = re.search(r"Left over from an earlier run in the other format: (\d+) files, ([\d,]+) "
                     r"bytes, not written by this run; --remove-leftovers removes them \(listed "
                     r"in the report (.*)\)\.\n", re.sub(r"\n    ", " ", out))
    assert left, out
    assert int(left.group(1)) == len(jam)
    assert int(left.group(2).replace(",", "")) == sum(len(data) for data in jam.values())
    assert left.group(3) == report
    assert "GENERAL.JHR" not in out, out
    text = open(report).read()
    assert re.search(r"^  C:\\TG\\MSGS\\GENERAL\.JHR  %s bytes$"
                     % format(len(jam["GENERAL.JHR"]), ","), text, re.M), text
    assert last_line(report) == "The run finished: every stage ran."

    # A dry run without a report to hold the list shows it above the warnings,
    # and removes nothing.
    env = {k: v for k, v in os.environ.items()
           if k not in ("RENEGADE", "RG", "TELEGARD", "TG", "BBS")}
    env["KORVA_DRIVE_C"] = board.drive
    dry = subprocess.run([program("korva"), "--yes", "--messages", "squish", "--dry-run",
                          "--remove-leftovers", *ANSWERS], capture_output=True, text=True,
                         env=env, stdin=subprocess.DEVNULL, start_new_session=True)
    assert dry.returncode == 0, dry.stderr
    assert dry.stdout.index("  C:\\TG\\MSGS\\GENERAL.JHR  ") < dry.stdout.index(
        "Warnings: what was not converted as it stood"), dry.stdout
    assert "The commit would remove %d files" % len(jam) in dry.stdout, dry.stdout
    assert dry.stdout.rstrip("\n").split("\n")[-1].startswith("The dry run finished with ")
    assert jam_files(board.drive) == jam

    process = korva(board.drive, ["--yes", "--messages", "squish", "--remove-leftovers",
                                  *ANSWERS], "", report)
    out, err = process.communicate(timeout=120)
    assert process.returncode == 0, err
    assert jam_files(board.drive) == {}
    assert re.search(r"Removed %d files, [\d,]+ bytes left over from an earlier run in the other "
                     r"format, kept in the safety folder" % len(jam), re.sub(r"\n    ", " ", out)), out
    folder = re.search(r"The Telegard files as they were are in C:\\TG\\(KORVA-[\d-]+)\\",
                       re.sub(r"\n    ", " ", out))
    assert folder, out
    folder = os.path.join(board.drive, "TG", folder.group(1))
    subprocess.run(["sh", "RESTORE.SH"], cwd=folder, check=True, capture_output=True)
    assert jam_files(board.drive) == jam


def test_bases_and_menus_of_an_earlier_board_are_counted_on_screen_and_listed_in_the_report():
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    tg_dir = os.path.join(board.drive, "TG")
    for name in ("OLDAREA.JHR", "OLDAREA.JDT", "OLDSQ.SQD"):
        with open(os.path.join(tg_dir, "MSGS", name), "wb") as f:
            f.write(b"x" * 100)
    with open(os.path.join(tg_dir, "MENUS", "OLDMENU.MNU"), "wb") as f:
        f.write(b"y" * 50)
    process = korva(board.drive, ["--yes", "--messages", "jam", "--no-backup", *ANSWERS], "",
                    report)
    out, err = process.communicate(timeout=120)
    assert process.returncode == 0, err
    flat = re.sub(r"\n    ", " ", out)
    assert re.search(r"Message bases this run did not write: 2 bases, 3 files, 300 bytes \(listed "
                     r"in the report ", flat), out
    assert re.search(r"Menus this run did not write: 1 file, 50 bytes \(listed in the report ",
                     flat), out
    assert "OLDAREA" not in out
    text = open(report).read()
    for name in ("MSGS\\OLDAREA.JHR", "MSGS\\OLDAREA.JDT", "MSGS\\OLDSQ.SQD",
                 "MENUS\\OLDMENU.MNU"):
        assert re.search(r"^  C:\\TG\\%s  (100|50) bytes$" % re.escape(name), text, re.M), text
    # Neither is the run's to remove.
    assert os.path.exists(os.path.join(tg_dir, "MSGS", "OLDAREA.JHR"))


def append(path, data):
    def edit(drive):
        with open(os.path.join(drive, path), "ab") as f:
            f.write(data)
    return edit


def twin_menu(drive):
    menus = os.path.join(drive, "RG", "MENUS")
    shutil.copy(os.path.join(menus, "MAIN.MNU"), os.path.join(menus, "main.mnu"))


# What was not converted as it stood, each a warning of a run that still ends
# with exit 0: (what, extra arguments, board edit, the warning's text (a
# regular expression)). The sample board has warnings of its own too.
WARNINGS = [
    ("a missing base", [], None,
     r"LOSTBASE: skipped, its base files are missing \(C:\\RG\\MSGS\\LOSTBASE\.HDR, \.DAT\)"),
    ("texts outside their file", [], shorten("RG/MSGS/GENERAL.DAT", 10),
     r"GENERAL: 9 of 9 message texts lie outside C:\\RG\\MSGS\\GENERAL\.DAT, written empty"),
    ("a partial user record", [], append("RG/DATA/USERS.DAT", b"x" * 100),
     r"C:\\RG\\DATA\\USERS\.DAT ends in a partial record: 100 of its 1567 bytes after \d+ "
     r"whole records, left out"),
    ("the e-mail area dropped", ["--area-format", "EMAIL=skip"], None,
     r"EMAIL: not converted, as chosen"),
    ("a menu command with no Telegard counterpart", [], None,
     r"FILES\.MNU: command \d+ \(key T, \"\(T\)ime bank\", OG\) has no Telegard counterpart: "
     r"its code was left blank; give it a Telegard command in Telegard's menu editor"),
    ("a menu option with no Telegard counterpart", [], None,
     r"MAIN\.MNU: command 7 \(key N, \"\(N\)ew user letter\", OP 21\) has no Telegard "
     r"counterpart: its option was left empty; set it in Telegard's menu editor"),
    ("a menu's case twin", [], twin_menu,
     r"main\.mnu: not converted, its name differs only in case from MAIN\.MNU, converted into "
     r"the same Telegard menu"),
]


def test_warnings_are_counted_listed_and_end_with_exit_0():
    template = make_board()
    failures = []
    for what, extra, edit, warning in WARNINGS:
        with edited_copy(template, edit) as (work, drive):
            report = os.path.join(work, "report.txt")
            process = korva(drive, ["--yes", "--messages", "jam", "--no-backup", *ANSWERS, *extra],
                            "", report)
            out, err = process.communicate(timeout=120)
            text = open(report).read() if os.path.exists(report) else ""
            # A full last screen leaves the warning about the texts that
            # look different to the report.
            count = re.search(r"The run finished with (\d+) warnings? \((listed above and|\d+ "
                              r"listed above, all) in the report\)\.\n$", out)
            listed = re.search(r"Warnings: what was not converted as it stood\n((  .*\n)+)", out)
            if process.returncode != 0:
                failures.append("%s: exit code %d (%s)" % (what, process.returncode, err))
            elif not count or not listed:
                failures.append("%s: the log does not end with the warnings:\n%s" % (what, out))
            elif not re.search("  " + warning + "\n", re.sub(r"\n    ", " ", listed.group(1))):
                failures.append("%s: the log's warnings are\n%s" % (what, listed.group(1)))
            elif not re.search(r"\n%s warnings?: what was not converted as it stood\n(  .*\n)*"
                               r"  %s\n" % (count.group(1), warning), text):
                failures.append("%s: the report lists\n%s" % (what, text))
            elif "  Warning: " not in text or last_line(report) != "The run finished: every stage ran.":
                failures.append("%s: the report ends %r" % (what, last_line(report)))
    assert not failures, "\n".join(failures)


def test_converting_over_a_larger_board_leaves_only_the_new_boards_records():
    """The accounts and areas of the board converted before are not left past
    the new board's: a stale account could still log in."""
    large = make_board("--large", "--users", "900", "--message-areas", "20", "--file-areas", "2",
                       "--files-per-area", "3", "--messages-per-area", "2", "--menus", "2",
                       "--history-years", "1")
    small = make_board()
    report = os.path.join(large.out, "report.txt")
    for board in (large, small):
        if board is small:  # the small board's Renegade side, over the large one's
            shutil.rmtree(os.path.join(large.drive, "RG"))
            shutil.copytree(os.path.join(small.drive, "RG"), os.path.join(large.drive, "RG"))
        process = korva(large.drive, ["--yes", "--messages", "jam", "--no-backup", *ANSWERS], "",
                        report)
        _, err = process.communicate(timeout=300)
        assert process.returncode == 0, err
        assert last_line(report) == "The run finished: every stage ran.", open(report).read()
    size = lambda *parts: os.path.getsize(os.path.join(large.drive, *parts))
    renegade_users = size("RG", "DATA", "USERS.DAT") // rg.User.SIZE
    renegade_areas = size("RG", "DATA", "MBASES.DAT") // rg.MessageArea.SIZE
    assert renegade_users < 900 and renegade_areas < 20
    assert size("TG", "DATA", "USERS.DAT") == (renegade_users - 1) * tg.User.SIZE
    assert size("TG", "DATA", "MAREAS.DAT") == (renegade_areas + 1) * tg.MessageArea.SIZE
    assert "Read-back: everything written reads back as it should." in open(report).read()


def test_a_disk_that_fills_while_users_dat_is_written_stops_the_run():
    """USERS.DAT's records are written as the stage closes it: a disk that
    fills then stops the run there, naming USERS.DAT, and the report never
    says the users were converted."""
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    env = {k: v for k, v in os.environ.items()
           if k not in ("RENEGADE", "RG", "TELEGARD", "TG", "BBS")}
    env.update(KORVA_DRIVE_C=board.drive, KORVA_DISK_SPACE="215000")
    process = subprocess.run([program("korva_faults"), "--yes", "--messages", "jam",
                              "--no-backup", *ANSWERS, "--report", report],
                             capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL,
                             start_new_session=True)
    assert process.returncode == 101, process.stderr
    assert "USERS.DAT" in process.stderr, process.stderr
    text = open(report).read()
    assert "users converted" not in text, text
    assert re.fullmatch(r"The run stopped in the users stage: Runtime error 101 at .*USERS\.DAT.*",
                        last_line(report)), last_line(report)


if __name__ == "__main__":
    run_tests(globals())
