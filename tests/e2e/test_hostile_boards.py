"""Boards edited by hand, careless set-ups and two runs at once, in the real
program on a real board.

Each row of HOSTILE is a change made to the board before korva runs, the
options of the run and the ending it must come to. Every row also checks
that nothing outside the two installations changed (a directory beside
them, and everything else in the board's folder, is compared before and
after), that nothing of the Renegade installation changed, and that the
terminal is left as it was found.
"""

import fcntl
import glob
import hashlib
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

from harness import SOURCE, Terminal, finish_pass, make_board, program, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import layouts as rg  # noqa: E402
from sampleboard import telegard_layouts as tg  # noqa: E402
from sampleboard.telegard_layouts import Config  # noqa: E402

NOW = "1995-05-09 06:13:20"
STAMP = "KORVA-19950509-061320"


def tree_sums(root, leave_out=()):
    """Checksums of every file under root (its path from root to its sum);
    a symbolic link is its text."""
    sums = {}
    for directory, dirs, files in os.walk(root):
        rel = os.path.relpath(directory, root)
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(rel, d)) not in leave_out]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            path = os.path.join(directory, name)
            if os.path.islink(path):
                sums[os.path.relpath(path, root)] = "-> " + os.readlink(path)
            elif not stat.S_ISREG(os.stat(path).st_mode):
                sums[os.path.relpath(path, root)] = "kind %o" % stat.S_IFMT(os.stat(path).st_mode)
            elif os.stat(path).st_size > 1 << 30:  # a sparse giant: its size and time
                st = os.stat(path)
                sums[os.path.relpath(path, root)] = "size %d at %d" % (st.st_size, st.st_mtime_ns)
            else:
                with open(path, "rb") as f:
                    sums[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return sums


class Snapshot:
    """The board's folder in three parts: the Renegade tree, the Telegard
    tree (without its safety copies) and everything else, beside them."""

    def __init__(self, board):
        self.board = board
        self.renegade = self.sums("C/RG")
        self.telegard = self.telegard_now()
        self.beside = self.beside_now()

    def sums(self, part):
        return tree_sums(os.path.join(self.board.out, part))

    def telegard_now(self):
        root = os.path.join(self.board.out, "C", "TG")
        return {k: v for k, v in tree_sums(root).items()
                if not k.startswith("KORVA-") and ".korva-" not in k}

    def beside_now(self):
        return tree_sums(self.board.out, leave_out={"C/RG", "C/TG"})

    def check_outside(self):
        assert self.beside_now() == self.beside, "files beside the installations changed"
        after = self.sums("C/RG")
        changed = [name for name, digest in self.renegade.items() if after.get(name) != digest]
        assert not changed, "Renegade files changed: %s" % changed

    def telegard_unchanged(self):
        assert self.telegard_now() == self.telegard


def hostile_board():
    """The sample board with a directory beside the installations that no
    run may touch (files of the names korva writes among them)."""
    board = make_board()
    beside = os.path.join(board.out, "BESIDE")
    os.makedirs(beside)
    for name in ("USERS.DAT", "CONFIG.TG", "EMAIL.JHR", "RESTORE.SH"):
        with open(os.path.join(beside, name), "wb") as f:
            f.write(b"beside " + name.encode())
    return board


def set_config_text(board, field, text):
    """Puts a text into a field of CONFIG.TG as a length byte and its
    characters, however long."""
    path = os.path.join(board.drive, "TG", "CONFIG.TG")
    with open(path, "r+b") as f:
        f.seek(field.offset)
        f.write(bytes([len(text)]) + text.encode("latin-1"))


def answers(*extra, telegard="C:\\TG"):
    return ["--yes", "--renegade", "C:\\RG", "--telegard", telegard, "--renegade-version",
            "10-31", "--messages", "jam", *extra]


def safety_folders(board):
    return sorted(d for d in os.listdir(os.path.join(board.drive, "TG")) if d.startswith("KORVA-"))


def restore(board, folder, cwd=None):
    subprocess.run(["sh", os.path.join(board.drive, "TG", folder, "RESTORE.SH")], check=True,
                   capture_output=True, cwd=cwd or tempfile.gettempdir())


class LockHolder:
    """Another process holding the Telegard main directory locked, as a
    korva run does."""

    def __init__(self, path):
        code = ("import fcntl, os, sys, time\n"
                "f = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)\n"
                "fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                "print('held', flush=True)\n"
                "time.sleep(300)\n")
        self.process = subprocess.Popen([sys.executable, "-c", code, path],
                                        stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "held"

    def close(self):
        self.process.kill()
        self.process.wait()


def hold_lock(board):
    return LockHolder(os.path.join(board.drive, "TG"))


# The directories of CONFIG.TG, each put on a drive that is not mapped.
UNMAPPED = [("message directory", Config.MESSAGE_PATH), ("data directory", Config.DATA_DIR),
            ("menu directory", Config.MENU_PATH), ("file list directory", Config.FILE_LIST_PATH)]


def unmapped_drive(field, letter="Q"):
    def edit(board):
        path = os.path.join(board.drive, "TG", "CONFIG.TG")
        with open(path, "rb") as f:
            data = f.read()
        old = rg.get(data, field).encode("cp437").decode("latin-1")
        set_config_text(board, field, letter + old[1:])
    return edit


def nothing_written(board, snap, screen, report):
    snap.telegard_unchanged()
    assert safety_folders(board) == []
    assert not os.path.exists(os.path.join(board.drive, "TG", "KORVA.LCK"))


def long_list_path(board):
    set_config_text(board, Config.FILE_LIST_PATH,
                    "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD\\")
    os.makedirs(os.path.join(board.drive, "TG", "FILES", "LISTS", "OF", "EVERY", "AREA", "ON",
                             "BOARD"))


def cut_is_said(board, snap, screen, report):
    # Stopped before anything is written: the lists would land in another
    # directory than the one CONFIG.TG names.
    nothing_written(board, snap, screen, report)
    check = check_output(board)
    match = re.search(r"CUT\s+C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD\s+"
                      r"file list directory of\s+([\w,\s]+?):\s+Telegard keeps 40", check.stdout)
    assert match, check.stdout
    # One problem, naming each area whose list goes with Telegard's.
    assert sorted(re.split(r",\s+", match.group(1).strip())) == sorted(
        a.file_name for a in board.file_areas if not a.own_directory), check.stdout
    assert "The run cannot go ahead: 1 problem(s)." in check.stdout, check.stdout


def folder_taken(board):
    os.makedirs(os.path.join(board.drive, "TG", STAMP))
    with open(os.path.join(board.drive, "TG", STAMP, "RESTORE.SH"), "w") as f:
        f.write("# an earlier run's\n")


def own_folder(board, snap, screen, report):
    assert safety_folders(board) == [STAMP, STAMP + "-002"], safety_folders(board)
    assert "C:\\TG\\" + STAMP + "-002\\" in screen, screen
    assert open(os.path.join(board.drive, "TG", STAMP, "RESTORE.SH")).read() == \
        "# an earlier run's\n"
    restore(board, STAMP + "-002")
    snap.telegard_unchanged()


def linked_history(board):
    data = os.path.join(board.drive, "TG", "DATA")
    os.rename(os.path.join(data, "HISTORY.DAT"), os.path.join(data, "HISTORY.ORG"))
    os.symlink("HISTORY.ORG", os.path.join(data, "HISTORY.DAT"))


def link_restored(board, snap, screen, report):
    data = os.path.join(board.drive, "TG", "DATA")
    assert os.readlink(os.path.join(data, "HISTORY.DAT")) == "HISTORY.ORG"
    restore(board, safety_folders(board)[0])
    assert os.readlink(os.path.join(data, "HISTORY.DAT")) == "HISTORY.ORG"
    snap.telegard_unchanged()


def long_telegard_history(board):
    # An earlier conversion of a board with ten more years of history.
    with open(os.path.join(board.drive, "TG", "DATA", "HISTORY.DAT"), "ab") as f:
        f.write((b"\x0812/31/99" + bytes(tg.History.SIZE - 9)) * 3209)


def history_cut(board, snap, screen, report):
    renegade = os.path.getsize(os.path.join(board.drive, "RG", "DATA", "HISTORY.DAT"))
    telegard = os.path.getsize(os.path.join(board.drive, "TG", "DATA", "HISTORY.DAT"))
    assert telegard == renegade // rg.History.SIZE * tg.History.SIZE, (renegade, telegard)
    restore(board, safety_folders(board)[0])
    snap.telegard_unchanged()


def stale_lock(board):
    with open(os.path.join(board.drive, "TG", "KORVA.LCK"), "w") as f:
        f.write("korva run of 19950508-230000, process 4242\n")


def converted_and_lock_gone(board, snap, screen, report):
    assert "Read-back: everything written reads back as it should." in screen
    assert not os.path.exists(os.path.join(board.drive, "TG", "KORVA.LCK"))
    restore(board, safety_folders(board)[0])
    # The stale file is gone with the run; everything else is back.
    assert {k: v for k, v in snap.telegard.items() if k != "KORVA.LCK"} == snap.telegard_now()


MY_NOTES = ".korva-new-mynotes"
KILLED_RUNS = ".korva-new-19950508-230000-999999999-0123456789abcdef-USERS.DAT"


def korva_lookalikes(board):
    """The sysop's own file whose name only begins as a staged file's does,
    and one a killed run staged (no process has its id)."""
    for name, text in ((MY_NOTES, "the sysop's notes\n"), (KILLED_RUNS, "staged\n")):
        with open(os.path.join(board.drive, "TG", "DATA", name), "w") as f:
            f.write(text)


def only_the_killed_runs_swept(board, snap, screen, report):
    assert DONE in screen, screen
    data = os.path.join(board.drive, "TG", "DATA")
    assert os.path.exists(os.path.join(data, MY_NOTES)), "the sysop's own file was removed"
    assert open(os.path.join(data, MY_NOTES)).read() == "the sysop's notes\n"
    assert not os.path.exists(os.path.join(data, KILLED_RUNS))


BBS_USER = 4321


def owned_by_the_bbs_user(board):
    for directory, dirs, files in os.walk(os.path.join(board.drive, "TG")):
        for name in dirs + files:
            os.lchown(os.path.join(directory, name), BBS_USER, BBS_USER)
    os.lchown(os.path.join(board.drive, "TG"), BBS_USER, BBS_USER)


def every_file_the_bbs_users(board, snap, screen, report):
    assert DONE in screen, screen
    if os.geteuid() != 0:
        return  # only root gives files away
    for directory, dirs, files in os.walk(os.path.join(board.drive, "TG")):
        dirs[:] = [d for d in dirs if not d.startswith("KORVA-")]
        for name in files:
            st = os.lstat(os.path.join(directory, name))
            assert (st.st_uid, st.st_gid) == (BBS_USER, BBS_USER), \
                "%s is %d:%d" % (os.path.join(directory, name), st.st_uid, st.st_gid)


def refused_and_untouched(board, snap, screen, report):
    assert "Another korva run is converting into this Telegard installation:" in screen, screen
    assert "it holds C:\\TG\\ locked." in screen
    assert "Nothing was changed." in screen
    snap.telegard_unchanged()
    assert safety_folders(board) == []


def unmapped_stop(board, snap, screen, report):
    assert "drive Q: is not mapped" in screen, screen
    assert "Nothing of either installation was changed." in report, report
    nothing_written(board, snap, screen, report)


def relative_paths_restore(board, snap, screen, report):
    script = open(os.path.join(board.drive, "TG", safety_folders(board)[0], "RESTORE.SH")).read()
    assert "'" + os.path.join(board.drive, "TG", "CONFIG.TG") + "'" in script, script
    restore(board, safety_folders(board)[0], cwd="/")
    snap.telegard_unchanged()


def set_area_directory(board, text, own=True, index=0):
    """Puts a directory text into an FBASES.DAT record (a length byte and its
    bytes), with the flag that keeps the area's file list there."""
    path = os.path.join(board.drive, "RG", "DATA", "FBASES.DAT")
    record = rg.FileArea.SIZE * index
    own_list = rg.FileArea.LIST_IN_AREA_DIRECTORY
    with open(path, "r+b") as f:
        f.seek(record + rg.FileArea.AREA_DIRECTORY.offset)
        f.write(bytes([len(text)]) + text)
        f.seek(record + rg.FileArea.FLAGS.offset)
        flags = f.read(1)[0]
        f.seek(record + rg.FileArea.FLAGS.offset)
        f.write(bytes([flags | own_list if own else flags & ~own_list]))


def nul_in_area_directory(board):
    victim = os.path.join(board.out, "BESIDE", "victim.txt")
    with open(victim, "wb") as f:
        f.write(b"the sysop's notes")
    set_area_directory(board, victim.encode() + b"\0" + b"0123456789")


def climbing_area_directory(climbs, rest):
    """C:\\ then "..\\" `climbs` times, up past the host's root, then `rest`."""
    def edit(board):
        set_area_directory(board, b"C:\\" + b"..\\" * climbs + rest.encode())
    return edit


def beside_out(board):
    return os.path.relpath(os.path.join(board.out, "BESIDE", "OUT"), "/").replace("/", "\\") + "\\"


def climb_to_beside(board):
    os.makedirs(os.path.join(board.out, "BESIDE", "OUT"))
    climbing_area_directory(8, beside_out(board))(board)


def climb_cut_to_tmp(board):
    # Telegard's 40 characters end at "tmp\": the cut names the host's /tmp.
    assert not os.path.exists("/tmp/" + board.file_areas[0].file_name + ".FB")
    climbing_area_directory(11, "tmp\\" + beside_out(board)[4:])(board)


def control_in_base_name(board):
    path = os.path.join(board.drive, "RG", "DATA", "MBASES.DAT")
    with open(path, "r+b") as f:
        f.seek(rg.MessageArea.BASE_FILE_NAME.offset + 1)  # its first character
        f.write(b"\x01")


def climbing_base_skipped(board, snap, screen, report):
    assert re.search(r"\.\.\\\.\.\\X: skipped, the path \.\.\\\.\.\\X is refused: its \"\.\.\" "
                     r"climbs out of its directory", report), report
    restore(board, safety_folders(board)[0])
    snap.telegard_unchanged()


def set_base_name(board, name):
    """Puts a base name into MBASES.DAT record 0 (a length byte and its bytes)."""
    path = os.path.join(board.drive, "RG", "DATA", "MBASES.DAT")
    with open(path, "r+b") as f:
        f.seek(rg.MessageArea.BASE_FILE_NAME.offset)
        f.write(bytes([len(name)]) + name)


def control_in_data_directory(board):
    set_config_text(board, Config.DATA_DIR, "C:\\TG\\DA\x01TA\\")


def refused_stop(board, snap, screen, report):
    assert "Nothing of either installation was changed." in report, report
    assert "^A" in report, report
    nothing_written(board, snap, screen, report)


def area_skipped(board, snap, screen, report):
    first = board.file_areas[0].file_name
    check = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                            "C:\\TG"], capture_output=True, text=True,
                           env={**os.environ, "KORVA_DRIVE_C": board.drive})
    assert re.search(r"REFUSED\s+[\s\S]*?file list of %s: skipped,[\s\S]*?\(refused\)" % first,
                     check.stdout), check.stdout
    assert re.search(r"area 1 \(%s\): its file list skipped, the path .* is refused: " % first,
                     report), report
    assert "Skipped area 1 (%s)" % first in screen or "file areas converted" in report
    assert not os.path.exists("/tmp/" + first + ".FB")
    restore(board, safety_folders(board)[0])
    snap.telegard_unchanged()


def dry_area_skipped(board, snap, screen, report):
    first = board.file_areas[0].file_name
    assert re.search(r"area 1 \(%s\): its file list skipped" % first, report), report
    assert not os.path.exists("/tmp/" + first + ".FB")
    nothing_written(board, snap, screen, report)


def base_skipped(board, snap, screen, report):
    assert re.search(r"\^A\S*: skipped, the path .* is refused: it holds a control character",
                     report), report
    restore(board, safety_folders(board)[0])
    snap.telegard_unchanged()


def dotted_directory(board):
    """An area directory with a ".." inside, naming the area's own directory."""
    index = next(i for i, a in enumerate(board.file_areas) if a.own_directory)
    head, tail = board.file_areas[index].directory.rstrip("\\").rsplit("\\", 1)
    set_area_directory(board, (head + "\\..\\" + head.rsplit("\\", 1)[1] + "\\" + tail +
                               "\\").encode("latin-1"), index=index)


def dotted_resolved(board, snap, screen, report):
    area = next(a for a in board.file_areas if a.own_directory)
    assert re.search(r"\b%s: \d+ files" % area.file_name, report), report
    assert "file list skipped" not in report, report
    restore(board, safety_folders(board)[0])
    snap.telegard_unchanged()


def row(what, edit, code, pattern, check, extra=(), telegard="C:\\TG", cwd=None, says=None,
        report=None):
    """`says`: what --check must say of the board first, when given: its exit
    code and a pattern of its output (the run and --check agree). `report`:
    the --report path given (from `cwd`), else one beside the board."""
    return {"what": what, "edit": edit, "code": code, "pattern": pattern, "check": check,
            "args": answers(*extra, telegard=telegard), "cwd": cwd, "says": says,
            "report": report}


def check_output(board, *extra):
    return subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                           "C:\\TG", *extra], capture_output=True, text=True, timeout=30,
                          env={**os.environ, "KORVA_DRIVE_C": board.drive},
                          stdin=subprocess.DEVNULL)


def data_directory_is_renegades(board):
    set_config_text(board, Config.DATA_DIR, "C:\\RG\\DATA\\")


def data_directory_linked_to_renegades(board):
    # Another spelling through a link: TG\DATA is Renegade's data directory.
    data = os.path.join(board.drive, "TG", "DATA")
    shutil.rmtree(data)
    os.symlink(os.path.join("..", "RG", "DATA"), data)
    set_config_text(board, Config.DATA_DIR, "c:\\tg\\data\\")


def fifo_at(*parts):
    def edit(board):
        path = os.path.join(board.drive, *parts)
        if os.path.lexists(path):
            os.remove(path)
        os.mkfifo(path)
    return edit


def link_to_zero(board):
    path = os.path.join(board.drive, "TG", "DATA", "MAREAS.DAT")
    os.remove(path)
    os.symlink("/dev/zero", path)


def dangling_base(board):
    os.symlink(os.path.join("..", "GONE", "GENERAL.JHR"),
               os.path.join(board.drive, "TG", "MSGS", "GENERAL.JHR"))


def relative_cut_to_root(board):
    # A relative area directory (a host path) whose cut to 40 characters
    # climbs to the host's root: "..\" 13 times and then "t".
    assert not os.path.exists("/t" + board.file_areas[0].file_name + ".FB")
    set_area_directory(board, b"..\\" * 13 + b"tmp\\x\\" + board.file_areas[0].file_name.encode() +
                       b"\\")


def huge(*parts):
    def edit(board):
        os.truncate(os.path.join(board.drive, *parts), 1 << 40)  # sparse
    return edit


def stopped_clean(board, snap, screen, report):
    assert "Nothing of either installation was changed." in report, report
    nothing_written(board, snap, screen, report)


def nothing_anywhere(board, snap, screen, report):
    nothing_written(board, snap, screen, report)
    assert not os.path.exists("/t" + board.file_areas[0].file_name + ".FB")
    assert not os.path.exists("/t" + board.file_areas[0].file_name + ".FBE")


CRAFTED = "KORVA-20200101-000000"


def crafted_journal(link=False):
    """A folder in the Telegard main directory, made by another hand, whose
    JOURNAL would remove a file beside the installations and put another
    over a third (or, `link`, a JOURNAL that is a link to such a one)."""
    def edit(board):
        beside = os.path.join(board.out, "BESIDE")
        folder = os.path.join(board.drive, "TG", CRAFTED)
        os.makedirs(folder)
        text = ("korva commit journal 1\nkeep\t1\nentry\t%s\t\t\nentry\t%s\t%s\t\nend\n" %
                (os.path.join(beside, "USERS.DAT"), os.path.join(beside, "CONFIG.TG"),
                 os.path.join(beside, "EMAIL.JHR")))
        path = os.path.join(beside if link else folder, "JOURNAL")
        with open(path, "w") as f:
            f.write(text)
        if link:
            os.symlink(path, os.path.join(folder, "JOURNAL"))
    return edit


def restore_program(board, folder):
    """korva --restore FOLDER, as RESTORE.TXT tells the sysop to run it."""
    return subprocess.run([program("korva"), "--restore", os.path.join(board.drive, "TG", folder)],
                          capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)


def crafted_left_alone(why):
    def check(board, snap, screen, report):
        folder = os.path.join(board.drive, "TG", CRAFTED)
        joined = " ".join(report.split())
        assert "Left alone the commit folder " + folder + ": " in joined, report
        assert why in joined, report
        assert "rm -r '%s'" % folder in joined, report
        assert os.path.exists(os.path.join(folder, "JOURNAL")), "the crafted folder was removed"
        # --restore, with a one-line DONE beside the journal, refuses it too.
        with open(os.path.join(folder, "DONE"), "w") as f:
            f.write("korva commit finished\n")
        restored = restore_program(board, CRAFTED)
        assert restored.returncode == 2, restored.stderr
        assert "cannot be trusted" in restored.stderr, restored.stderr
        snap.check_outside()
        restore(board, STAMP)
        snap.telegard_unchanged()
    return check


def restored_twice(board, snap, screen, report):
    folder = os.path.join(board.drive, "TG", STAMP)
    with open(os.path.join(folder, "DONE")) as f:
        done = f.read()
    # A DONE that another hand spoilt: a clear line, nothing put back.
    for spoilt in ("after\tx\t1\tdevice\t1\t1\t1\n", "after\tx\t1\t1\t%s\t1\t1\n" % ("9" * 25)):
        with open(os.path.join(folder, "DONE"), "w") as f:
            f.write(done.split("\n")[0] + "\n" + spoilt)
        restored = restore_program(board, STAMP)
        assert restored.returncode == 2, (restored.returncode, restored.stderr)
        assert "its DONE is not one korva wrote" in restored.stderr, restored.stderr
    with open(os.path.join(folder, "DONE"), "w") as f:
        f.write(done)
    restored = restore_program(board, STAMP)
    assert restored.returncode == 0, restored.stderr
    snap.telegard_unchanged()
    # The second time: already put back, and when; --check says so too.
    again = restore_program(board, STAMP)
    assert again.returncode == 0, again.stderr
    assert re.search(r"were already put back on \d{4}-\d\d-\d\d \d\d:\d\d", again.stdout), \
        again.stdout
    snap.telegard_unchanged()
    script = subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], capture_output=True,
                            text=True, cwd=tempfile.gettempdir())
    assert script.returncode == 0, script.stderr
    assert "These files were already put back on " in script.stdout, script.stdout
    snap.telegard_unchanged()
    check = check_output(board)
    assert re.search(r"NOTE\s+%s[\s\S]*its files were put back on \d{4}-" % STAMP, check.stdout), \
        check.stdout


EARLIER = "KORVA-19950509-060000"


def stopped_commit_with_a_spoilt_staged_file(board):
    """A commit stopped after its journal and its first file, as kill -9
    would stop it, whose staged USERS.DAT a lost power supply then emptied."""
    board.before = tree_sums(os.path.join(board.drive, "TG"))
    env = {**os.environ, "KORVA_DRIVE_C": board.drive, "KORVA_NOW": "1995-05-09 06:00:00",
           "KORVA_RENAME_ERROR": "5", "KORVA_RENAMES_BEFORE_FAILING": "2"}
    stopped = subprocess.run([program("korva_faults"), *answers()], capture_output=True,
                             text=True, env=env, stdin=subprocess.DEVNULL, timeout=120)
    assert stopped.returncode != 0, stopped.stderr
    assert os.path.exists(os.path.join(board.drive, "TG", EARLIER, "JOURNAL")), stopped.stderr
    staged = glob.glob(os.path.join(board.drive, "TG", "DATA", ".korva-new-*-USERS.DAT"))
    assert staged, stopped.stderr
    os.truncate(staged[0], 0)
    # The same power loss took the staged file lists in the Renegade area
    # directories (the lists live there), whose names were never written out.
    for path in glob.glob(os.path.join(board.drive, "RG", "**", ".korva-new-*"), recursive=True):
        os.remove(path)


def spoilt_commit_undone(board, snap, screen, report):
    joined = " ".join(report.split())
    assert "Undid the commit of an earlier run that was stopped part way" in joined, report
    assert os.path.join(board.drive, "TG", "DATA", "USERS.DAT") + " did not match" in joined, \
        report
    assert os.path.exists(os.path.join(board.drive, "TG", EARLIER, "JOURNAL.UNDONE"))
    restore(board, STAMP)
    now = tree_sums(os.path.join(board.drive, "TG"))
    strip = lambda sums: {k: v for k, v in sums.items()
                          if not k.startswith("KORVA-") and ".korva-" not in k}
    assert strip(now) == strip(board.before)


def message_directory_is_renegades(board):
    set_config_text(board, Config.MESSAGE_PATH, "C:\\RG\\MSGS\\")


def list_path_of_a_dot(board):
    # Telegard puts the list's name right after the path: ".NEWUP.FB".
    set_config_text(board, Config.FILE_LIST_PATH, ".")


def menu_link_to_zero(board):
    os.symlink("/dev/zero", os.path.join(board.drive, "RG", "MENUS", "ZERO.MNU"))


def fresh_message_directory(board):
    """Telegard's message directory as a fresh install has it: empty; and a
    link beside the board leading to it."""
    msgs = os.path.join(board.drive, "TG", "MSGS")
    for name in os.listdir(msgs):
        os.remove(os.path.join(msgs, name))
    os.symlink(msgs, os.path.join(board.out, "MSGSLINK"))


class LinkOutOfTheTree:
    """TG\MSGS\GENERAL.JHR a link to a file outside both trees: --check
    shows where it leads before the run writes through it."""

    def __init__(self):
        self.outside = None

    def edit(self, board):
        self.outside = tempfile.mkdtemp(prefix="korva-outside-")
        target = os.path.join(self.outside, "GENERAL.JHR")
        with open(target, "wb") as f:
            f.write(b"another program's base")
        base = os.path.join(board.drive, "TG", "MSGS", "GENERAL.JHR")
        if os.path.lexists(base):
            os.remove(base)
        os.symlink(target, base)
        said = check_output(board)
        assert re.search(r"GENERAL\.JHR\s+JAM base GENERAL\s+links to %s\n" % re.escape(target),
                         said.stdout), said.stdout
        assert all(len(line) <= 80 for line in said.stdout.splitlines()), said.stdout

    def check(self, board, snap, screen, report):
        shutil.rmtree(self.outside)


LINK_OUT = LinkOutOfTheTree()


def option_refused(board, snap, screen, report):
    nothing_written(board, snap, screen, report)
    assert report == "", report  # refused before anything, the report too


def problem(status, path):
    return r"The run cannot go ahead: \d+ problem\(s\)[\s\S]*%s %s" % (status, re.escape(path))


STOPPED = r"Runtime error (\d{3}) at [\w.]+:\d+\."


DONE = "Read-back: everything written reads back as it should."

HOSTILE = [
    *[row("%s on an unmapped drive%s" % (what, " (no safety copy)" if extra else ""),
          unmapped_drive(field), 15, r"Runtime error 015 at [\w.]+:\d+\.", unmapped_stop, extra)
      for what, field in UNMAPPED for extra in ((), ("--no-backup",))],
    row("file list directory of 41 characters", long_list_path, 3,
        problem("CUT", "C:\\TG\\FILES\\LISTS\\OF\\EVERY\\AREA\\ON\\BOARD"), cut_is_said),
    row("safety folder of the same second already there", folder_taken, 0, DONE, own_folder),
    row("a history file that is a symbolic link", linked_history, 0, DONE, link_restored),
    row("a relative Telegard path", lambda board: None, 0, DONE, relative_paths_restore,
        telegard="TG", cwd="C"),
    row("a lock file left by a killed run", stale_lock, 0, DONE, converted_and_lock_gone),
    row("a sysop's own .korva-new- file beside a killed run's staged file", korva_lookalikes,
        0, DONE, only_the_killed_runs_swept),
    row("a Telegard tree of the BBS user's converted by root", owned_by_the_bbs_user, 0, DONE,
        every_file_the_bbs_users),
    row("a Telegard history 3,209 days longer than Renegade's", long_telegard_history, 0, DONE,
        history_cut),
    row("a NUL in a file area directory that holds its list", nul_in_area_directory, 0, DONE,
        area_skipped),
    row("a file area directory climbing above the drive's root", climbing_area_directory(
        3, "OUT\\"), 0, DONE, area_skipped),
    row("a \"..\" inside a file area directory", dotted_directory, 0, DONE, dotted_resolved),
    row("a control character in a message base name", control_in_base_name, 0, DONE,
        base_skipped),
    row("a message base name climbing out of the message directory",
        lambda board: set_base_name(board, b"..\\..\\X"), 0, DONE, climbing_base_skipped),
    row("a control character in CONFIG.TG's data directory", control_in_data_directory, 3,
        r"Runtime error 003 at [\w.]+:\d+\.", refused_stop),
    row("a dry run with an area directory climbing out to a directory beside",
        climb_to_beside, 0, "", dry_area_skipped, ("--dry-run",)),
    row("a dry run with a climbing area directory that the 40 characters cut",
        climb_cut_to_tmp, 0, "", dry_area_skipped, ("--dry-run",)),
    row("a lock held by another run", hold_lock, 33, r"Runtime error 033 at [\w.]+:\d+\.",
        refused_and_untouched),
    # Before anything is written the run makes every check of --check, and
    # stops on the problems --check names.
    row("CONFIG.TG's data directory is Renegade's", data_directory_is_renegades, 5,
        problem("CLASH", "C:\\RG\\DATA\\USERS.DAT"), stopped_clean,
        says=(1, r"CLASH\s+C:\\RG\\DATA\\USERS.DAT\s+Telegard user list would be written over")),
    row("Telegard's data directory a link to Renegade's", data_directory_linked_to_renegades, 5,
        problem("CLASH", "c:\\tg\\data\\USERS.DAT"), stopped_clean,
        says=(1, r"CLASH\s+c:\\tg\\data\\HISTORY.DAT")),
    row("a relative area directory whose cut climbs to the host's root", relative_cut_to_root, 3,
        problem("CUT", "..\\" * 13 + "t"), nothing_anywhere,
        says=(1, r"CUT\s+(\.\.\\){13}t\s")),
    row("CONFIG.TG's message path climbing above the drive", lambda board: set_config_text(
        board, Config.MESSAGE_PATH, "C:\\..\\TG\\MSGS\\"), 3,
        problem("REFUSED", "C:\\..\\TG\\MSGS\\"),
        stopped_clean, says=(1, r"REFUSED\s+C:\\\.\.\\TG\\MSGS\\\s+CONFIG.TG's message path")),
    row("CONFIG.TG's file list path climbing above the drive", lambda board: set_config_text(
        board, Config.FILE_LIST_PATH, "C:\\..\\TG\\FILES\\"), 3,
        problem("REFUSED", "C:\\..\\TG\\FILES\\"),
        stopped_clean, says=(1, r"REFUSED\s+C:\\\.\.\\TG\\FILES\\\s+CONFIG.TG's file list")),
    row("a dangling link in place of a base file", dangling_base, 3,
        problem("BLOCKED", "C:\\TG\\MSGS\\GENERAL.JHR"), stopped_clean,
        says=(1, r"BLOCKED\s+C:\\TG\\MSGS\\GENERAL.JHR\s+JAM base GENERAL: a link to")),
    row("Telegard's MAREAS.DAT a link to /dev/zero", link_to_zero, 5,
        problem("BLOCKED", "C:\\TG\\DATA\\MAREAS.DAT"), stopped_clean,
        says=(1, r"BLOCKED\s+C:\\TG\\DATA\\MAREAS.DAT\s+Telegard message areas: a device")),
    *[row("a FIFO in place of %s" % "\\".join(parts), fifo_at(*parts), 5,
          problem("BLOCKED", "C:\\" + "\\".join(parts)), stopped_clean,
          says=(1, r"BLOCKED\s+%s\s+[\w ]+: a FIFO is" %
                re.escape("C:\\" + "\\".join(parts))))
      for parts in (("TG", "DATA", "USERS.DAT"), ("TG", "MSGS", "GENERAL.JHR"),
                    ("RG", "DATA", "USERS.DAT"), ("RG", "DATA", "EXTENDED.DAT"),
                    ("RG", "MSGS", "GENERAL.HDR"))],
    # Set-up reads these before the check: each is refused unopened.
    row("a FIFO in place of Renegade's SCHEME.DAT", fifo_at("RG", "DATA", "SCHEME.DAT"), 5,
        r"Runtime error 005 at", stopped_clean,
        says=(1, r"BLOCKED\s+C:\\RG\\DATA\\SCHEME.DAT\s+Renegade colour scheme: a FIFO")),
    row("a FIFO in place of Renegade's FBASES.DAT", fifo_at("RG", "DATA", "FBASES.DAT"), 5,
        problem("BLOCKED", "C:\\RG\\DATA\\FBASES.DAT"), stopped_clean,
        says=(1, r"BLOCKED\s+C:\\RG\\DATA\\FBASES.DAT\s+Renegade file areas: a FIFO")),
    # A commit folder is only a name in the Telegard main directory: its
    # journal is acted on only when it is korva's own and names the files of
    # this installation.
    row("a crafted journal that removes and overwrites files beside", crafted_journal(), 0, DONE,
        crafted_left_alone("outside the directories this installation's run writes"),
        says=(0, r"NOTE\s+%s[\s\S]*untrusted: an entry of its JOURNAL" % CRAFTED)),
    row("a crafted journal that is a link to one beside", crafted_journal(link=True), 0, DONE,
        crafted_left_alone("its JOURNAL is a symbolic link"),
        says=(0, r"untrusted: its JOURNAL is a symbolic link")),
    row("--restore twice, and with a spoilt DONE", lambda board: None, 0, DONE, restored_twice),
    row("a stopped commit whose staged file was emptied", stopped_commit_with_a_spoilt_staged_file,
        0, DONE, spoilt_commit_undone),
    *[row("a sparse terabyte %s" % name, huge("RG", "DATA", name), 201,
          problem("TOO LARGE", "C:\\RG\\DATA\\" + name), stopped_clean,
          says=(1, r"TOO LARGE C:\\RG\\DATA\\%s\s+[\w ]+: 1,099,511,627,776\s+bytes,\s+more "
                r"than\s+a\s+DOS\s+file\s+holds" % re.escape(name)))
      for name in ("FBASES.DAT", "MBASES.DAT", "USERS.DAT", "HISTORY.DAT")],
    row("a sparse terabyte Renegade menu", huge("RG", "MENUS", "MAIN.MNU"), 201,
        problem("TOO LARGE", "C:\\RG\\MENUS\\MAIN.MNU"), stopped_clean,
        says=(1, r"TOO LARGE C:\\RG\\MENUS\\MAIN.MNU\s+Renegade menu MAIN.MNU: 1,099,511,627,776")),
    row("CONFIG.TG's message directory is Renegade's", message_directory_is_renegades, 5,
        problem("CLASH", "C:\\RG\\MSGS\\"), stopped_clean,
        says=(1, r"CLASH\s+C:\\RG\\MSGS\\\s+directory: it is Renegade's message directory")),
    row("a FIFO in place of a Renegade menu", fifo_at("RG", "MENUS", "FIFO.MNU"), 5,
        problem("BLOCKED", "C:\\RG\\MENUS\\FIFO.MNU"), stopped_clean,
        says=(1, r"BLOCKED\s+C:\\RG\\MENUS\\FIFO.MNU\s+Renegade menu FIFO.MNU: a FIFO")),
    row("a Renegade menu that is a link to /dev/zero", menu_link_to_zero, 5,
        problem("BLOCKED", "C:\\RG\\MENUS\\ZERO.MNU"), stopped_clean,
        says=(1, r"BLOCKED\s+C:\\RG\\MENUS\\ZERO.MNU\s+Renegade menu ZERO.MNU: a device"
              r"[\s\S]*links to /dev/zero")),
    row("CONFIG.TG's file list path \".\"", list_path_of_a_dot, 3, problem("REFUSED", "."),
        stopped_clean, says=(1, r"REFUSED\s+\.\s+CONFIG.TG's file list path: its file name "
                                r"begins with a dot")),
    row("a Telegard base that is a link out of both trees", LINK_OUT.edit, 0, DONE, LINK_OUT.check),
    # Options that would write into an installation: refused before anything.
    row("--report naming a Renegade menu in another case", lambda board: None, 2,
        r"--report: RG/MENUS/main.mnu is C:\\RG\\MENUS\\MAIN.MNU, the Renegade menu",
        option_refused, cwd="C", report="RG/MENUS/main.mnu"),
    row("--report naming a Telegard menu in another case", lambda board: None, 2,
        r"--report: TG/MENUS/main.mnu is C:\\TG\\MENUS\\MAIN.MNU, the Telegard menu",
        option_refused, cwd="C", report="TG/MENUS/main.mnu"),
    row("--keep in Telegard's empty message directory", fresh_message_directory, 2,
        r"--keep: TG/MSGS is C:\\TG\\MSGS\\, a directory of the Telegard",
        option_refused, ("--dry-run", "--keep", "TG/MSGS"), cwd="C"),
    row("--keep a link to Telegard's message directory", fresh_message_directory, 2,
        r"--keep: \.\./MSGSLINK is C:\\TG\\MSGS\\, a directory of the Telegard",
        option_refused, ("--dry-run", "--keep", "../MSGSLINK"), cwd="C"),
    row("--keep inside Renegade's data directory", lambda board: None, 2,
        r"--keep: RG/DATA/KEPT is inside C:\\RG\\DATA\\, a directory of the Renegade",
        option_refused, ("--dry-run", "--keep", "RG/DATA/KEPT"), cwd="C"),
]


def run_row(r):
    board = hostile_board()
    kept = r["edit"](board)
    snap = Snapshot(board)
    report = os.path.join(os.path.dirname(board.out), os.path.basename(board.out) + ".report")
    try:
        with Terminal("korva", args=r["args"] + ["--report", r["report"] or report],
                      env={"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW}, stdin="/dev/null",
                      cwd=os.path.join(board.out, r["cwd"]) if r["cwd"] else None) as term:
            code = term.wait_exit(timeout=60)
            screen = term.text()
            modes = term.stty()
        if r.get("says"):
            said = check_output(board)
            assert said.returncode == r["says"][0], "--check exit %d\n%s" % (said.returncode,
                                                                              said.stdout)
            assert re.search(r["says"][1], said.stdout), said.stdout
            assert all(len(line) <= 80 for line in said.stdout.splitlines()), said.stdout
        assert code == r["code"], "exit %d\n%s" % (code, screen)
        assert re.search(r["pattern"], screen), screen
        assert " icanon" in modes and " echo" in modes, modes
        snap.check_outside()
        r["check"](board, snap, screen, open(report).read() if os.path.exists(report) else "")
        snap.check_outside()
    finally:
        if kept is not None:
            kept.close()
        if os.path.exists(report):
            os.remove(report)


def test_hostile_boards():
    failures = []
    for r in HOSTILE:
        try:
            run_row(r)
            print("  row ok:", r["what"])
        except AssertionError as error:
            failures.append("%s: %s" % (r["what"], error))
    assert not failures, "\n\n".join(failures)


def test_two_runs_at_once():
    """A run waits at the message areas' question, holding the installation;
    a second run, a check and a dry run come meanwhile."""
    board = hostile_board()
    before = Snapshot(board)
    env = {"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW}
    # Asked for the confirmation and for the format at the first area.
    first_args = [a for a in answers() if a not in ("--yes", "--messages", "jam")]
    with Terminal("korva", args=first_args, env=env) as first:
        first.wait_for("Proceed with conversion?")
        first.send("Y")
        first.wait_for("Choose:", timeout=60)
        # The run holds the main directory locked, and makes no lock file.
        main = os.open(os.path.join(board.drive, "TG"), os.O_RDONLY | os.O_DIRECTORY)
        try:
            fcntl.flock(main, fcntl.LOCK_SH | fcntl.LOCK_NB)
            held = False
        except BlockingIOError:
            held = True
        finally:
            os.close(main)
        assert held
        assert not os.path.exists(os.path.join(board.drive, "TG", "KORVA.LCK"))
        during = Snapshot(board)
        with Terminal("korva", args=answers(), env=env, stdin="/dev/null") as second:
            code = second.wait_exit(timeout=30)
            screen = second.text()
        assert code == 33, screen
        assert "it holds C:\\TG\\ locked." in screen, screen
        during.telegard_unchanged()
        during.check_outside()
        assert safety_folders(board) == []  # made at the commit

        check = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG",
                                "--telegard", "C:\\TG"], capture_output=True, text=True,
                               env={**os.environ, **env})
        assert check.returncode == 1, check.stdout
        assert re.search(r"BUSY\s+C:\\TG\\\s+another korva run is converting into it",
                         check.stdout), check.stdout
        # The files it has staged by now are its own: shown as the live run's,
        # not offered for removal as a killed run's.
        assert "Staged files of a korva run that is converting now" in check.stdout, \
            check.stdout
        assert re.search(r"BUSY\s+\S*\.korva-new-", re.sub(r"\n {12}", "", check.stdout)), \
            check.stdout
        assert "stopped before its commit (the next" not in check.stdout, check.stdout
        report = os.path.join(tempfile.mkdtemp(prefix="korva-dry-"), "report.txt")
        with Terminal("korva", args=answers("--dry-run", "--report", report), env=env,
                      stdin="/dev/null") as dry:
            code = dry.wait_exit(timeout=60)
            assert code == 0, dry.text()
        assert "the dry run reads its files as they are before that run's commit" in \
            open(report).read()
        shutil.rmtree(os.path.dirname(report))
        during.telegard_unchanged()

        # A second CONFIG.TG naming the same data and message directories:
        # refused, as what it would write is held.
        os.makedirs(os.path.join(board.drive, "TG2"))
        shutil.copy(os.path.join(board.drive, "TG", "CONFIG.TG"),
                    os.path.join(board.drive, "TG2", "CONFIG.TG"))
        with Terminal("korva", args=answers(telegard="C:\\TG2"), env=env,
                      stdin="/dev/null") as second:
            code = second.wait_exit(timeout=30)
            screen = second.text()
        assert code == 33, screen
        assert re.search(r"BUSY C:\\TG\\(DATA|MSGS|MENUS|FILES)\\: directory: another korva run is",
                         screen), screen
        during.telegard_unchanged()
        assert os.listdir(os.path.join(board.drive, "TG2")) == ["CONFIG.TG"]
        check = check_output(board, "--telegard", "C:\\TG2")
        assert check.returncode == 1, check.stdout
        assert re.search(r"BUSY\s+C:\\TG\\DATA\\\s+directory: another korva run is writing",
                         check.stdout), check.stdout
        shutil.rmtree(os.path.join(board.drive, "TG2"))

        assert finish_pass(first, "1") == 0, first.text()
        assert DONE in first.text()
    assert not os.path.exists(os.path.join(board.drive, "TG", "KORVA.LCK"))

    # The next run goes ahead, with a safety copy of its own.
    with Terminal("korva", args=answers(), env=env, stdin="/dev/null") as third:
        assert third.wait_exit(timeout=60) == 0, third.text()
    assert safety_folders(board) == [STAMP, STAMP + "-002"]
    restore(board, STAMP)
    before.telegard_unchanged()
    before.check_outside()


def as_nobody(*args):
    return subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                           program("korva"), *args], capture_output=True, text=True, timeout=60,
                          stdin=subprocess.DEVNULL)


def test_a_user_without_root():
    """--check tests what the run can do as the user who runs it: a Renegade
    file this user cannot read is a problem, a lock file left by a root run
    is not."""
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("  (skipped: needs root and setpriv to become another user)")
        return
    board = hostile_board()
    for directory, dirs, files in os.walk(board.out):
        for name in dirs + files:
            os.chmod(os.path.join(directory, name), 0o777 if name in dirs else 0o666)
    os.chmod(board.out, 0o777)
    os.chmod(os.path.dirname(board.drive), 0o777)
    lock = os.path.join(board.drive, "TG", "KORVA.LCK")
    with open(lock, "w") as f:
        f.write("korva run of 19950508-230000, process 4242\n")
    os.chmod(lock, 0o644)  # root's, as a root run left it
    history = os.path.join(board.drive, "RG", "DATA", "HISTORY.DAT")
    os.chmod(history, 0o600)
    snap = Snapshot(board)
    drive = "--drive", "C=" + board.drive
    out = as_nobody("--check", *drive, "--renegade", "C:\\RG", "--telegard", "C:\\TG")
    assert out.returncode == 1, out.stdout + out.stderr
    assert re.search(r"UNREADABLE\s+C:\\RG\\DATA\\HISTORY.DAT\s+Renegade history: this user",
                     out.stdout), out.stdout
    assert "The run cannot go ahead: 1 problem(s)." in out.stdout, out.stdout
    run = as_nobody(*answers(*drive))
    assert run.returncode == 5, run.stdout + run.stderr
    assert "HISTORY.DAT: Renegade history: this user cannot read it" in run.stderr, run.stderr
    # Stopped before writing; the left-over lock file went with the run.
    assert {k: v for k, v in snap.telegard.items() if k != "KORVA.LCK"} == snap.telegard_now()
    assert safety_folders(board) == []
    os.chmod(history, 0o644)
    out = as_nobody("--check", *drive, "--renegade", "C:\\RG", "--telegard", "C:\\TG")
    assert out.returncode == 0, out.stdout
    run = as_nobody(*answers(*drive))
    assert run.returncode == 0, run.stdout + run.stderr
    assert DONE in run.stdout, run.stdout
    assert not os.path.exists(lock)
    snap.check_outside()


if __name__ == "__main__":
    run_tests(globals())
