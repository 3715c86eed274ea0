"""All or nothing: a run converts into staged files and puts them in place
only at its commit, after the read-back. Whatever stops it before then
leaves both installations byte for byte as they were; kill -9 at any point
leaves every file either as before or as after, or a journal that the next
run finishes; RESTORE.SH then gives the tree before."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from harness import SOURCE, Terminal, board_sums, korva_names, make_board, program, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard.layouts import get  # noqa: E402
from sampleboard.msgbase_layouts import JAM_SIGNATURE, JamBaseHeader  # noqa: E402

NOW = "1995-05-09 06:13:20"
ANSWERS = ["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG", "--messages", "jam"]


def korva(board, *extra, env=None, name="korva"):
    """korva unattended, its keys from /dev/null, in a session of its own."""
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("RENEGADE", "RG", "TELEGARD", "TG", "BBS")}
    environment.update({"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW}, **(env or {}))
    version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
    return subprocess.Popen([program(name), *ANSWERS, "--renegade-version", version, *extra],
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=environment,
                            start_new_session=True)


def copy_of(template):
    """A fresh copy of the template board (removed when the script ends)."""
    work = tempfile.mkdtemp(prefix="korva-all-or-nothing-")
    shutil.copytree(template.out, work, symlinks=True, dirs_exist_ok=True)
    board = type(template).__new__(type(template))
    board.__dict__.update(template.__dict__)
    board.out = work
    board.drive = os.path.join(work, "C")
    return board


def last_line(path):
    with open(path) as f:
        return f.read().rstrip("\n").split("\n")[-1]


def read_only(path):
    return lambda board: os.chmod(os.path.join(board.drive, path), 0o555)


def remove(path):
    return lambda board: os.remove(os.path.join(board.drive, path))


def no_number(board):
    menus = os.path.join(board.drive, "RG", "MENUS")
    name = sorted(os.listdir(menus))[-1]
    with open(os.path.join(menus, name), "rb") as f:
        lines = f.read().split(b"\r\n")
    lines[9] = b"x"  # the header's first number line
    with open(os.path.join(menus, name), "wb") as f:
        f.write(b"\r\n".join(lines))


def in_message_stage(board):
    """True once a staged base is there: the run is in the message stage."""
    return bool(glob.glob(os.path.join(board.drive, "TG", "MSGS", ".korva-new-*")))


def plant_at_staged_menus(board):
    """Another user of the machine, who reads the run's staged names in the
    message stage, plants a hard link to a file of the sysop's outside the
    trees where the run will stage each menu. Returns the planted links."""
    staged = os.path.basename(glob.glob(os.path.join(board.drive, "TG", "MSGS",
                                                     ".korva-new-*"))[0])
    tag = staged[len(".korva-new-"):].rsplit("-", 1)[0]  # the base's name has no "-"
    outside = os.path.join(board.out, "OUTSIDE.TXT")
    with open(outside, "w") as f:
        f.write("the sysop's own\n")
    planted = []
    for menu in os.listdir(os.path.join(board.drive, "RG", "MENUS")):
        link = os.path.join(board.drive, "TG", "MENUS", ".korva-new-%s-%s" % (tag, menu.upper()))
        os.link(outside, link)
        planted.append(link)
    return planted


# (what, board edit, program, its environment, a signal sent in the message
#  stage or what another program does there, the exit codes it may end with)
STOPS = [
    ("too few free inodes for the commit", None, "korva_faults", {"KORVA_FREE_FILES": "5"},
     None, {101}),
    ("hard links planted at the menus' staged names", None, "korva", {},
     plant_at_staged_menus, {100}),
    ("no Renegade HISTORY.DAT", remove("RG/DATA/HISTORY.DAT"), "korva", {}, None, {2}),
    ("a read-only message directory", read_only("TG/MSGS"), "korva", {}, None, {5}),
    ("a menu number line without a number", no_number, "korva", {}, None, {106}),
    ("a read-back mismatch", None, "korva_faults", {"KORVA_GARBLE": "MA001.JDX"}, None, {1}),
    ("Ctrl-C in the message stage", None, "korva", {}, signal.SIGINT, {255}),
    ("SIGTERM in the message stage", None, "korva", {}, signal.SIGTERM, {143, 255}),
    ("SIGQUIT in the message stage", None, "korva", {}, signal.SIGQUIT, {131}),
    ("SIGHUP in the message stage", None, "korva", {}, signal.SIGHUP, {129}),
    ("a full disk while staging", None, "korva_faults", {"KORVA_DISK_SPACE": "300000"}, None,
     {101}),
    ("a full disk at the commit's journal", None, "korva_faults",
     {"KORVA_RENAME_ERROR": "28", "KORVA_RENAMES_BEFORE_FAILING": "0"}, None, {101}),
]


def test_a_run_stopped_before_its_commit_changes_nothing():
    template = make_board("--large", "--users", "50", "--file-areas", "2", "--menus", "4", "--history-years", "1", "--message-areas", "4", "--messages-per-area", "3000",
                          "--long-every", "0")
    failures = []
    for what, edit, name, env, sig, codes in STOPS:
        board = copy_of(template)
        if edit:
            edit(board)
        before = board_sums(board)
        report = os.path.join(tempfile.mkdtemp(prefix="korva-report-"), "report.txt")
        process = korva(board, "--report", report, env=env, name=name)
        planted = []
        if sig is not None:
            deadline = time.time() + 60
            while not in_message_stage(board) and process.poll() is None \
                    and time.time() < deadline:
                time.sleep(0.001)
            if callable(sig):
                planted = sig(board)
            else:
                process.send_signal(sig)
        _, err = process.communicate(timeout=120)
        # What was planted is left as it was, and what it links to too.
        for path in planted:
            if not os.path.exists(path):
                failures.append("%s: %s was taken away" % (what, path))
            else:
                os.remove(path)
        if planted:
            outside = os.path.join(board.out, "OUTSIDE.TXT")
            with open(outside) as f:
                if f.read() != "the sysop's own\n":
                    failures.append("%s: written through into %s" % (what, outside))
            os.remove(outside)
        for path, _, _ in os.walk(board.out):
            os.chmod(path, 0o755)
        if process.returncode not in codes:
            failures.append("%s: exit code %d (%s)" % (what, process.returncode, err))
        if board_sums(board) != before:
            changed = sorted(k for k in set(before) | set(board_sums(board))
                             if before.get(k) != board_sums(board).get(k))
            failures.append("%s: files changed: %s" % (what, changed[:5]))
        if korva_names(board):
            failures.append("%s: left %s" % (what, korva_names(board)[:3]))
        if glob.glob(os.path.join(board.drive, "TG", "KORVA-*")):
            failures.append("%s: a safety folder was made" % what)
        ending = last_line(report) if os.path.exists(report) else ""
        if not ending.endswith("Nothing of either installation was changed."):
            failures.append("%s: the report ends %r" % (what, ending))
        shutil.rmtree(board.out, ignore_errors=True)
        shutil.rmtree(os.path.dirname(report), ignore_errors=True)
    assert not failures, "\n".join(failures)


def test_kill_9_at_any_point_leaves_before_after_or_a_journal():
    template = make_board("--large", "--users", "50", "--file-areas", "2", "--menus", "4", "--history-years", "1", "--message-areas", "4", "--messages-per-area", "3000",
                          "--long-every", "0")
    before = board_sums(template)
    clean = copy_of(template)
    process = korva(clean)
    started = time.time()
    process.communicate(timeout=120)
    whole = time.time() - started
    assert process.returncode == 0
    after = board_sums(clean)
    assert after != before
    states = {"before": 0, "after": 0, "journal": 0}
    points = 12
    for point in range(points):
        board = copy_of(template)
        process = korva(board)
        time.sleep(whole * point / points)
        process.send_signal(signal.SIGKILL)
        process.communicate(timeout=60)
        now = board_sums(board)
        journals = [j for j in glob.glob(os.path.join(board.drive, "TG", "KORVA-*", "JOURNAL"))
                    if not os.path.exists(os.path.join(os.path.dirname(j), "DONE"))]
        if now == before:
            states["before"] += 1
        elif now == after:
            states["after"] += 1
        else:
            assert journals, "killed at %d/%d: neither before nor after, and no journal" % (
                point, points)
            states["journal"] += 1
        # The next run finishes what it finds and gives the clean run's tree.
        process = korva(board)
        _, err = process.communicate(timeout=120)
        assert process.returncode == 0, err
        assert board_sums(board) == after, "after the next run (killed at %d)" % point
        assert korva_names(board) == []
        # Each safety folder's RESTORE.SH, the latest first, gives the tree before.
        folders = sorted(glob.glob(os.path.join(board.drive, "TG", "KORVA-*")),
                         key=lambda f: (len(f), f), reverse=True)
        for folder in folders:
            subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], check=True,
                           capture_output=True)
        assert board_sums(board) == before, "after RESTORE.SH (killed at %d)" % point
        shutil.rmtree(board.out, ignore_errors=True)
    assert states["before"] > 0 and states["before"] + states["after"] + states["journal"] == \
        points, states


def test_restore_and_keep():
    board = make_board()
    before = board_sums(board)
    # --dry-run --keep DIR: the converted files stay in DIR, the installation
    # as it was.
    keep = os.path.join(tempfile.mkdtemp(prefix="korva-keep-"), "view")
    process = korva(board, "--dry-run", "--keep", keep)
    out, err = process.communicate(timeout=120)
    assert process.returncode == 0, err
    assert board_sums(board) == before
    kept = glob.glob(os.path.join(keep, "**", "GENERAL.JHR"), recursive=True)
    assert kept, out
    header = open(kept[0], "rb").read(JamBaseHeader.SIZE)
    assert get(header, JamBaseHeader.SIGNATURE) == JAM_SIGNATURE, out
    shutil.rmtree(os.path.dirname(keep))
    # A run, then korva --restore of its folder: the tree before.
    process = korva(board)
    process.communicate(timeout=120)
    assert process.returncode == 0
    folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
    restore = subprocess.run([program("korva"), "--restore", folder], capture_output=True,
                             text=True)
    assert restore.returncode == 0, restore.stderr
    assert board_sums(board) == before
    # Refused once a file the run put in place has changed since.
    process = korva(board)
    process.communicate(timeout=120)
    folder = sorted(glob.glob(os.path.join(board.drive, "TG", "KORVA-*")), key=len)[-1]
    with open(os.path.join(board.drive, "TG", "DATA", "USERS.DAT"), "ab") as f:
        f.write(b"x")
    changed = board_sums(board)
    restore = subprocess.run([program("korva"), "--restore", folder], capture_output=True,
                             text=True)
    assert restore.returncode == 1, restore.stderr
    assert "USERS.DAT" in restore.stderr, restore.stderr
    assert board_sums(board) == changed


# (what, another program's act at the commit's swap of a file, that file)
COMMIT_WINDOW = [
    ("a menu replaced by rename", "replace:MAIN.MNU", "TG/MENUS/MAIN.MNU"),
    ("an append to the history", "append:HISTORY.DAT", "TG/DATA/HISTORY.DAT"),
    ("a new base made at its place", "create:GENERAL.JHR", "TG/MSGS/GENERAL.JHR"),
]


def test_another_programs_file_in_the_commits_window_is_kept():
    """A BBS that replaces, appends to or makes a file in the commit's
    window keeps what it wrote: the run puts the rest in place, names that
    file on its last screen and in the report, and ends 1; RESTORE.SH then
    gives the tree before, with that program's file as it left it."""
    template = make_board()
    before = board_sums(template)
    failures = []
    for what, act, path in COMMIT_WINDOW:
        board = copy_of(template)
        report = os.path.join(board.out, "report.txt")
        version = "10-31" if board.extended_lines_per_file == 9 else "10-05"
        env = {"KORVA_DRIVE_C": board.drive, "KORVA_NOW": NOW, "KORVA_AT_SWAP": act}
        with Terminal("korva_faults", args=[*ANSWERS, "--renegade-version", version, "--report",
                                            report], env=env, stdin="/dev/null") as term:
            code = term.wait_exit(timeout=120)
            screen = term.text()
        target = os.path.join(board.drive, path)
        with open(target) as f:
            held = f.read()
        if code != 1:
            failures.append("%s: exit code %s\n%s" % (what, code, screen))
        if not held.endswith("written by another program\n"):
            failures.append("%s: the other program's write is lost" % what)
        with open(report) as f:
            text = f.read()
        if target not in text or "another program" not in text:
            failures.append("%s: the report does not name %s" % (what, target))
        if "another program" not in screen:
            failures.append("%s: the last screen does not say so:\n%s" % (what, screen))
        if korva_names(board):
            failures.append("%s: left %s" % (what, korva_names(board)[:3]))
        folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
        subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], check=True,
                       capture_output=True)
        with open(target) as f:
            if f.read() != held:
                failures.append("%s: RESTORE.SH changed the other program's file" % what)
        now = board_sums(board)
        rel = os.path.relpath(target, board.out)
        now.pop(rel, None)
        now.pop("report.txt", None)
        if now != {k: v for k, v in before.items() if k != rel}:
            failures.append("%s: RESTORE.SH did not give the rest of the tree back" % what)
        shutil.rmtree(board.out, ignore_errors=True)
    assert not failures, "\n".join(failures)


def test_a_bind_mounted_directory_is_committed_and_restored():
    """A Telegard directory that is a bind mount of itself (link(2) and
    rename(2) do not cross it, though it shares the file system): the old
    files are kept beside their place, the run ends 0, and RESTORE.SH gives
    the tree before."""
    board = make_board()
    menus = os.path.join(board.drive, "TG", "MENUS")
    if subprocess.run(["mount", "--bind", menus, menus], capture_output=True).returncode != 0:
        print("  skipped: bind mounts are not allowed here")
        return
    try:
        before = board_sums(board)
        report = os.path.join(tempfile.mkdtemp(prefix="korva-report-"), "report.txt")
        process = korva(board, "--report", report)
        out, err = process.communicate(timeout=120)
        assert process.returncode == 0, err + out
        kept = [n for n in os.listdir(menus) if n.startswith(".korva-old-")]
        assert kept, os.listdir(menus)
        with open(report) as f:
            assert "on another mount are kept beside their place" in f.read()
        shutil.rmtree(os.path.dirname(report))
        folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
        subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], check=True,
                       capture_output=True)
        assert board_sums(board) == before
    finally:
        subprocess.run(["umount", menus], capture_output=True)


def board_on_a_tmpfs(template):
    """A copy of `template`'s board on a tmpfs of its own (200 MB), as
    (its mount point, the board); None where mounting one is not allowed.
    The caller unmounts it and removes the mount point."""
    mount = tempfile.mkdtemp(prefix="korva-tmpfs-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=200m", "tmpfs", mount],
                      capture_output=True).returncode != 0:
        os.rmdir(mount)
        return None
    shutil.copytree(template.out, os.path.join(mount, "board"), symlinks=True)
    board = type(template).__new__(type(template))
    board.__dict__.update(template.__dict__)
    board.out = os.path.join(mount, "board")
    board.drive = os.path.join(board.out, "C")
    return mount, board


def used_inodes(path):
    st = os.statvfs(path)
    return st.f_files - st.f_ffree


def test_a_file_system_short_of_inodes_for_the_commit():
    """A board converted once, on a tmpfs with room for the next run's staged
    files and for the safety folder's first files, but not for its DONE
    (written once every file is in place, and needed before any later run
    can go ahead): the run stops before its journal, naming the file system,
    and both installations are as they were; a second run on a roomier file
    system goes through."""
    template = make_board()
    first = korva(template, "--no-backup")
    first.communicate(timeout=120)
    assert first.returncode == 0
    # What a commit over the converted board makes: its journal's entries and
    # kept names.
    probe = copy_of(template)
    process = korva(probe)
    process.communicate(timeout=120)
    assert process.returncode == 0
    journal = glob.glob(os.path.join(probe.drive, "TG", "KORVA-*", "JOURNAL"))[0]
    entries = [line.split("\t") for line in open(journal).read().split("\n")
               if line.startswith("entry\t")]
    staged = sum(1 for e in entries if e[2])
    kept = sum(1 for e in entries if e[3])
    shutil.rmtree(probe.out, ignore_errors=True)
    on_tmpfs = board_on_a_tmpfs(template)
    if on_tmpfs is None:
        print("  skipped: mounting a tmpfs is not allowed here")
        return
    mount, board = on_tmpfs
    try:
        used = used_inodes(mount)
        # The folder, RESTORE.TXT, RESTORE.SH, the journal and a kept link
        # being made.
        subprocess.run(["mount", "-o", "remount,nr_inodes=%d" % (used + staged + 5), mount],
                       check=True)
        before = board_sums(board)
        report = os.path.join(tempfile.mkdtemp(prefix="korva-report-"), "report.txt")
        process = korva(board, "--report", report)
        _, err = process.communicate(timeout=120)
        assert process.returncode == 101, "exit %d: %s" % (process.returncode, err)
        assert "free files (inodes)" in err, err
        assert board_sums(board) == before
        assert korva_names(board) == [], korva_names(board)[:3]
        assert not glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))
        assert last_line(report).endswith("Nothing of either installation was changed."), \
            last_line(report)
        shutil.rmtree(os.path.dirname(report))
        subprocess.run(["mount", "-o", "remount,nr_inodes=%d" % (used + 4 * (staged + kept)),
                        mount], check=True)
        process = korva(board)
        _, err = process.communicate(timeout=120)
        assert process.returncode == 0, err
    finally:
        subprocess.run(["umount", mount], capture_output=True)
        os.rmdir(mount)


def fill(mount):
    """Takes every free byte and file (inode) of the tmpfs at `mount`."""
    with open(os.path.join(mount, "FILLER"), "wb", buffering=0) as f:
        try:
            while True:
                f.write(b"\0" * (1 << 20))
        except OSError:
            pass
        try:
            while True:
                f.write(b"\0")
        except OSError:
            pass
    subprocess.run(["mount", "-o", "remount,nr_inodes=%d" % used_inodes(mount), mount],
                   check=True)
    st = os.statvfs(mount)
    assert st.f_bavail == 0 and st.f_favail == 0, (st.f_bavail, st.f_favail)


# (what, how the files are put back: the commands, the last one's exit code
#  for each (None: not looked at))
RESTORES = [
    ("korva --restore", [(["korva", "--restore", "{folder}"], 0)]),
    ("sh RESTORE.SH", [(["sh", "{folder}/RESTORE.SH"], 0)]),
    ("korva --restore stopped part way, then again",
     [(["korva_faults", "--restore", "{folder}"], None), (["korva", "--restore", "{folder}"], 0)]),
]


def test_restore_on_a_file_system_with_no_free_space_or_files():
    """A board converted twice on a tmpfs that then has no free byte or file left:
    --restore and RESTORE.SH put the old files back all the same (renamed
    back, not copied), and a --restore stopped part way finishes when run
    again."""
    # Converted once already: every file of the next run replaces one, and
    # putting back frees nothing first.
    template = make_board()
    first = korva(template, "--no-backup")
    first.communicate(timeout=120)
    assert first.returncode == 0
    with open(os.path.join(template.drive, "TG", "MENUS", "MAIN.MNU"), "ab") as f:
        f.write(b"the sysop's own line\r\n")  # so that the next run changes it
    before = board_sums(template)
    for what, commands in RESTORES:
        print("  " + what)
        on_tmpfs = board_on_a_tmpfs(template)
        if on_tmpfs is None:
            print("  skipped: mounting a tmpfs is not allowed here")
            return
        mount, board = on_tmpfs
        try:
            process = korva(board)
            _, err = process.communicate(timeout=120)
            assert process.returncode == 0, err
            folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
            assert board_sums(board) != before
            fill(mount)
            env = dict(os.environ, KORVA_RENAME_ERROR="5", KORVA_RENAMES_BEFORE_FAILING="3")
            for command, expected in commands:
                argv = [program(c) if c.startswith("korva") else c.format(folder=folder)
                        for c in command]
                done = subprocess.run(argv, capture_output=True, text=True, env=env,
                                      stdin=subprocess.DEVNULL)
                if expected is not None:
                    assert done.returncode == expected, (argv, done.stdout, done.stderr)
                else:
                    assert done.returncode != 0, (argv, done.stdout)
                    # Stopped part way: not yet undone.
                    assert os.path.exists(os.path.join(folder, "JOURNAL")), done.stdout
            assert board_sums(board) == before, what
            assert korva_names(board) == [], korva_names(board)[:3]
        finally:
            subprocess.run(["umount", mount], capture_output=True)
            os.rmdir(mount)


def entries_put_in_place(board):
    """How far a commit of the board has gone: its staged files still there."""
    return len([n for n in korva_names(board) if os.path.basename(n).startswith(".korva-new-")])


# (the signal sent while the files are put back, the exit code it ends with)
SIGNALS_WHILE_PUTTING_BACK = [
    (signal.SIGINT, 255),
    (signal.SIGTERM, 143),
    (signal.SIGHUP, 129),
    (signal.SIGQUIT, 131),
]


def test_signals_wait_for_restore_and_for_the_recovery():
    """Ctrl-C, SIGTERM, SIGHUP and SIGQUIT that come while --restore puts the
    files back, or while the next run finishes a commit that was stopped part
    way, wait for it to end: the tree is then whole (before, or after), and
    korva ends with the signal's exit code, saying so."""
    template = make_board()
    first = korva(template, "--no-backup")
    first.communicate(timeout=120)
    assert first.returncode == 0
    before = board_sums(template)
    slow = {"KORVA_SWAP_DELAY_MS": "40"}
    failures = []
    for sig, code in SIGNALS_WHILE_PUTTING_BACK:
        board = copy_of(template)
        process = korva(board)
        process.communicate(timeout=120)
        assert process.returncode == 0
        folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
        env = dict(os.environ, **slow)
        restore = subprocess.Popen([program("korva_faults"), "--restore", folder],
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True, env=env,
                                   start_new_session=True)
        time.sleep(0.4)
        restore.send_signal(sig)
        _, err = restore.communicate(timeout=120)
        name = signal.Signals(sig).name
        if restore.returncode != code:
            failures.append("--restore, %s: exit %d (%s)" % (name, restore.returncode, err))
        elif "was finished first" not in err:
            failures.append("--restore, %s: %s" % (name, err))
        if board_sums(board) != before:
            failures.append("--restore, %s: the tree is not as before" % name)
        shutil.rmtree(board.out, ignore_errors=True)
    # The recovery: a commit stopped part way (a rename fails), then the next
    # run finishes it slowly and is sent SIGTERM as it does.
    clean = copy_of(template)
    process = korva(clean)
    process.communicate(timeout=120)
    after = board_sums(clean)
    board = copy_of(template)
    process = korva(board, name="korva_faults",
                    env={"KORVA_RENAME_ERROR": "5", "KORVA_RENAMES_BEFORE_FAILING": "6"})
    process.communicate(timeout=120)
    assert process.returncode != 0
    waiting = entries_put_in_place(board)
    assert waiting > 5, waiting
    report = os.path.join(tempfile.mkdtemp(prefix="korva-report-"), "report.txt")
    process = korva(board, "--report", report, name="korva_faults", env=slow)
    deadline = time.time() + 60
    while entries_put_in_place(board) == waiting and process.poll() is None \
            and time.time() < deadline:
        time.sleep(0.005)
    process.send_signal(signal.SIGTERM)
    _, err = process.communicate(timeout=120)
    if process.returncode != 143:
        failures.append("the recovery, SIGTERM: exit %d (%s)" % (process.returncode, err))
    if board_sums(board) != after:
        failures.append("the recovery, SIGTERM: the earlier commit was not finished")
    ending = last_line(report) if os.path.exists(report) else ""
    if "finished the commit of an earlier run" not in ending:
        failures.append("the recovery, SIGTERM: the report ends %r" % ending)
    assert not failures, "\n".join(failures)


def test_the_recovery_keeps_a_file_another_program_made_and_exits_1():
    """A commit stopped part way; before the next run, another program makes
    one of the files the commit had still to make new. The next run
    finishes the commit around it: that file stays as the program wrote
    it, is named, the earlier RESTORE.SH leaves it alone, and the run
    exits 1."""
    template = make_board()
    board = copy_of(template)
    process = korva(board, name="korva_faults",
                    env={"KORVA_RENAME_ERROR": "5", "KORVA_RENAMES_BEFORE_FAILING": "3"})
    process.communicate(timeout=120)
    assert process.returncode != 0
    folder = glob.glob(os.path.join(board.drive, "TG", "KORVA-*"))[0]
    entries = [line.split("\t") for line in open(os.path.join(folder, "JOURNAL")).read()
               .split("\n") if line.startswith("entry\t")]
    waiting = [e[1] for e in entries if not e[3] and e[2] and os.path.exists(e[2])]
    assert waiting, entries[:3]
    made = waiting[-1]
    with open(made, "w") as f:
        f.write("written by another program\n")
    process = korva(board)
    out, err = process.communicate(timeout=120)
    assert process.returncode == 1, "exit %d: %s" % (process.returncode, err)
    assert "finishing an earlier run's commit left 1 file(s)" in err and made in out + err, (out, err)
    with open(made) as f:
        assert f.read() == "written by another program\n"
    assert made not in open(os.path.join(folder, "RESTORE.SH")).read()
    subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], check=True, capture_output=True)
    with open(made) as f:
        assert f.read() == "written by another program\n"
    shutil.rmtree(board.out, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
