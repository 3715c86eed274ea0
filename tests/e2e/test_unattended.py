"""Unattended runs beside the interactive program: every answer as an option,
the pre-flight check, the dry run, the safety copy and its restore, the report."""

import hashlib
import os
import re
import subprocess
import time

from harness import Terminal, make_board, program, run_tests


def tree_sums(root, skip=None):
    """Checksums of every file under root (the relative path to its sum)."""
    sums = {}
    for directory, dirs, files in os.walk(root):
        if skip:
            dirs[:] = [d for d in dirs if not re.match(skip, d)]
        for name in files:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                sums[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return sums


def answers(board, *extra):
    return ["--yes", "--renegade", "C:\\RG", "--telegard", "C:\\TG",
            "--renegade-version", "10-31" if board.extended_lines_per_file == 9 else "10-05",
            "--messages", "jam", *extra]


def run_unattended(board, *args, env=None):
    """korva in the 80 x 25 terminal with no keys at all (standard input is empty)."""
    with Terminal("korva", args=list(args), env={"KORVA_DRIVE_C": board.drive, **(env or {})},
                  stdin="/dev/null") as term:
        code = term.wait_exit(timeout=60)
        return code, term.text()


def test_unattended_conversion_with_a_report():
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    renegade_before = tree_sums(os.path.join(board.drive, "RG"))
    code, screen = run_unattended(board, *answers(board, "--area-format", "GENERAL=squish",
                                                  "--report", report))
    assert code == 0, screen
    assert "Read-back: everything written reads back as it should." in screen
    text = open(report).read()
    users = len(board.user_records) - 1
    assert "%d users converted" % users in text, text
    assert "%d history records converted" % len(board.history_records) in text
    assert "%d file areas converted" % len(board.file_areas) in text
    assert "%d menus converted" % len(board.renegade_menu_files) in text
    assert "GENERAL: Squish, " in text and "EMAIL: JAM, " in text
    for area in board.message_areas:
        if not area["files"]:
            assert area["base"] + ": skipped, its base files are missing" in text
    assert "Drive C: " + board.drive in text
    assert re.search(r"^users \(\d+\.\d\d\d s\)$", text, re.M)
    # Only the Telegard lists of the areas that keep them in their own
    # directory are new on the Renegade side; nothing Renegade had changed.
    renegade_after = tree_sums(os.path.join(board.drive, "RG"))
    for name, digest in renegade_before.items():
        assert renegade_after[name] == digest, name


def test_areas_converted_at_once_make_what_one_at_a_time_makes():
    """Every area's format is given, so the message areas are converted on
    several threads; one thread (KORVA_THREADS=1) converts them in turn. The
    Telegard files, the report and the last screen are the same."""
    results = []
    for threads in ("1", "4"):
        board = make_board("--large", "--users", "50", "--file-areas", "2", "--message-areas",
                           "12", "--messages-per-area", "300", "--menus", "3")
        report = os.path.join(board.out, "report.txt")
        with Terminal("korva", args=answers(board, "--area-format", "MA003=squish",
                                            "--report", report),
                      env={"KORVA_DRIVE_C": board.drive, "KORVA_THREADS": threads,
                           "KORVA_NOW": "1996-03-20 12:00:00"},
                      stdin="/dev/null") as term:
            code = term.wait_exit(timeout=60)
            screen = term.text()
        assert code == 0, screen
        text = re.sub(r"\(\d+\.\d\d\d s\)", "", open(report).read())
        text = text.replace(board.drive, "DRIVE").replace(board.out, "OUT")
        # The safety copy names its board's own directory.
        results.append((tree_sums(os.path.join(board.drive, "TG"), skip=r"KORVA-"), text, screen))
    assert "MA003: Squish, " in results[0][1] and "MA012: JAM, 300 messages" in results[0][1]
    assert results[0][0] == results[1][0]
    assert results[0][1] == results[1][1]
    assert results[0][2] == results[1][2]


def test_check_reports_unmapped_drives_and_missing_directories():
    board = make_board()
    os.rename(os.path.join(board.drive, "TG", "MENUS"), os.path.join(board.drive, "TG", "OLDMENUS"))
    env = {**os.environ, "KORVA_DRIVE_C": board.drive}
    out = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                          "C:\\TG"], capture_output=True, text=True, env=env)
    assert out.returncode == 1, out.stdout
    assert re.search(r"MISSING\s+C:\\TG\\MENUS\\\s+directory", out.stdout), out.stdout
    assert "The run cannot go ahead" in out.stdout
    env.pop("KORVA_DRIVE_C")
    out = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--drive",
                          "D=" + board.drive, "--telegard", "D:\\TG"],
                         capture_output=True, text=True, env=env)
    assert out.returncode == 1
    assert "UNMAPPED  C:\\RG\\RENEGADE.DAT" in out.stdout, out.stdout
    assert "--drive C=DIR or KORVA_DRIVE_C=DIR" in out.stdout
    # A complete board: exit 0, and nothing written.
    os.rename(os.path.join(board.drive, "TG", "OLDMENUS"), os.path.join(board.drive, "TG", "MENUS"))
    before = tree_sums(board.drive)
    out = subprocess.run([program("korva"), "--check", "--drive", "C=" + board.drive,
                          "--renegade", "C:\\RG", "--telegard", "C:\\TG"],
                         capture_output=True, text=True, env=env)
    assert out.returncode == 0, out.stdout
    assert "The run can go ahead." in out.stdout
    assert tree_sums(board.drive) == before


def test_dry_run_leaves_everything_as_it_was():
    board = make_board()
    before = tree_sums(board.drive)
    # A scratch directory of its own, so that another test's dry run at the
    # same time cannot be taken for one this run left behind.
    scratch = os.path.join(board.out, "tmp")
    os.mkdir(scratch)
    code, screen = run_unattended(board, *answers(board, "--dry-run"), env={"TMPDIR": scratch})
    assert code == 0, screen
    # The list of what would be written runs off the top of the screen.
    assert re.search(r"C:\\TG\\MENUS\\SYSOP.MNU  \d+ bytes \(new\)", screen), screen
    assert "Nothing of the Telegard installation was changed." in screen
    assert tree_sums(board.drive) == before
    assert os.listdir(scratch) == []


def last_rows(screen):
    return [row for row in screen.split("\n") if row.strip()]


def test_a_dry_run_ends_with_its_summary():
    """The list of what a dry run would write comes above its warnings, or,
    when it is long and a report is written, in the report alone: the screen
    ends with the warnings, the counts and where the kept files are."""
    board = make_board()
    code, screen = run_unattended(board, *answers(board, "--dry-run"))
    assert code == 0, screen
    rows = last_rows(screen)
    assert rows[-1].startswith("The dry run finished with "), screen
    assert rows[-1].endswith("(listed above)."), screen
    listed = [i for i, row in enumerate(rows) if re.search(r"  C:\\TG\\.* \(new\)$", row)]
    warnings = rows.index("Warnings: what was not converted as it stood")
    assert listed and max(listed) < warnings < rows.index(
        "Nothing of the Telegard installation was changed."), screen

    report = os.path.join(board.out, "report.txt")
    keep = os.path.join(board.out, "kept")
    code, screen = run_unattended(board, *answers(board, "--dry-run", "--keep", keep,
                                                  "--report", report))
    assert code == 0, screen
    flat = re.sub(r"\n    ", " ", screen)
    written = re.search(r"The dry run would write (\d+) files \(listed in the report %s\)\."
                        % re.escape(report), flat)
    assert written, screen
    assert "(new)" not in screen
    rows = last_rows(screen)
    assert rows[-1].startswith("The dry run finished with "), screen
    assert any(row.startswith("The converted files are kept in " + keep) for row in rows[-4:])
    text = open(report).read()
    assert len(re.findall(r"^  C:\\.*  \d+ bytes", text, re.M)) >= int(written.group(1)), text


def test_more_than_ten_warnings_are_grouped_by_kind_on_the_screen():
    board = make_board("--large", "--users", "20", "--message-areas", "14", "--file-areas", "2",
                       "--files-per-area", "3", "--messages-per-area", "2", "--menus", "2",
                       "--history-years", "1")
    report = os.path.join(board.out, "report.txt")
    args = answers(board, "--report", report)
    args[args.index("--messages") + 1] = "skip"
    code, screen = run_unattended(board, *args)
    assert code == 0, screen
    skipped = len(re.findall(r"^  \w+: not converted, as chosen$", open(report).read(), re.M))
    assert skipped > 10
    assert "Warnings by kind: what was not converted as it stood" in screen, screen
    assert re.search(r"^ +%d  not converted, as chosen$" % skipped, screen, re.M), screen
    assert "EMAIL: not converted" not in screen
    flat = re.sub(r"\n    ", " ", screen)
    assert re.search(r"The run finished with \d+ warnings \(grouped above; each is listed in the "
                     r"report %s\)\." % re.escape(report), flat), screen


def test_with_standard_output_redirected_the_terminal_shows_the_ending():
    """korva > log draws its screens on the terminal, and its ending too."""
    board = make_board()
    log = os.path.join(board.out, "korva.log")
    line = " ".join("'%s'" % a for a in [program("korva"), *answers(board)])
    with Terminal("/bin/sh", args=["-c", "exec %s > '%s' < /dev/null" % (line, log)],
                  env={"KORVA_DRIVE_C": board.drive}) as term:
        assert term.wait_exit(timeout=60) == 0, term.text()
        screen = term.text()
    flat = re.sub(r"\n    ", " ", screen)
    assert re.search(r"The run finished with \d+ warnings", screen), screen
    assert re.search(r"The Telegard files as they were are in C:\\TG\\KORVA-", flat), screen
    assert "Warnings: what was not converted as it stood" in screen
    text = open(log).read()
    assert re.search(r"The run finished with \d+ warnings", text), text


def test_pruning_keeps_the_newest_safety_folders_after_asking():
    board = make_board()
    tg_dir = os.path.join(board.drive, "TG")
    for second in ("00", "01", "02"):
        env = {"KORVA_DRIVE_C": board.drive, "KORVA_NOW": "2026-12-25 10:15:" + second}
        with Terminal("korva", args=answers(board), env=env, stdin="/dev/null") as term:
            assert term.wait_exit(timeout=60) == 0, term.text()
    folders = lambda: sorted(n for n in os.listdir(tg_dir) if n.startswith("KORVA-"))
    assert len(folders()) == 3
    prune = ["--drive", "C=" + board.drive, "--telegard", "C:\\TG", "--prune-safety-folders", "1"]
    with Terminal("korva", args=prune) as term:
        term.wait_for(r"Remove these 2 folder\(s\), [\d,]+ bytes\?")
        screen = term.text()
        assert "KORVA-20261225-101500 " in screen and "KORVA-20261225-101501 " in screen, screen
        term.send("y")
        term.send_key("Enter")
        assert term.wait_exit() == 0, term.text()
        assert "Removed 2 safety folder(s)" in term.text()
    assert folders() == ["KORVA-20261225-101502"]


def test_dry_run_keeps_its_files_under_their_drive_and_dos_path():
    board = make_board()
    before = tree_sums(board.drive)
    keep = os.path.join(board.out, "keep")

    def said(text, screen):  # across the terminal's line ends
        return re.sub(r"\s", "", text) in re.sub(r"\s", "", screen)
    code, screen = run_unattended(board, *answers(board, "--dry-run", "--keep", keep))
    assert code == 0, screen
    assert said("kept in %s, each under its drive letter and DOS path." % keep, screen), screen
    assert tree_sums(board.drive) == before
    # DIR/C/TG/...: the drive letter, then the path on the drive.
    # and the menu card beside it.
    assert sorted(os.listdir(keep)) == ["C", "PREVIEW.HTML"], os.listdir(keep)
    assert os.path.isfile(os.path.join(keep, "C", "TG", "MENUS", "SYSOP.MNU"))
    kept = tree_sums(keep)
    # The same DIR again holds files: a usage error before anything is read.
    code, screen = run_unattended(board, *answers(board, "--dry-run", "--keep", keep))
    assert code == 2, screen
    assert said("korva: --keep %s: the directory must be empty" % keep, screen), screen
    assert tree_sums(keep) == kept and tree_sums(board.drive) == before


def test_safety_copy_puts_the_installation_back():
    board = make_board()
    telegard = os.path.join(board.drive, "TG")
    before = tree_sums(board.drive)
    code, screen = run_unattended(board, *answers(board))
    assert code == 0, screen
    match = re.search(r"are in (C:\\TG\\(KORVA-\d{8}-\d{6})\\)", screen)
    assert match, screen
    folder = os.path.join(telegard, match.group(2))
    assert os.path.exists(os.path.join(folder, "RESTORE.TXT"))
    # The run's report is kept there, though --report was not given: it
    # begins with what the run was told and ends with how it ended.
    lines = open(os.path.join(folder, "REPORT.TXT")).read().splitlines()
    assert lines[:4] == ["korva conversion report", "", "korva 1.0.0", lines[3]], lines[:6]
    assert re.fullmatch(r"Date: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d", lines[3]), lines[3]
    assert lines[4] == "Command line: korva " + " ".join(
        "'%s'" % a if "\\" in a else a for a in answers(board)), lines[4]
    assert lines[5:9] == ["Answers:",
                          "  Proceed with conversion?: Yes (given with --yes)",
                          "  Renegade path: C:\\RG (given with --renegade)",
                          "  Telegard path: C:\\TG (given with --telegard)"], lines[5:9]
    assert "  Format of GENERAL: JAM (given with --messages)" in lines
    assert any(re.match(r"Renegade version used: 10-\d\d \(\d+-line descriptions\), given with "
                        r"--renegade-version", line) for line in lines), lines[:20]
    assert any(line.startswith("  Commit: ") for line in lines)
    assert lines[-1] == "The run finished: every stage ran.", lines[-3:]
    # --check lists the folder with its size, and what a killed run staged.
    stale = os.path.join(telegard, "DATA", ".korva-new-19960320-120000-999999999-USERS.DAT")
    open(stale, "w").write("left by a killed run")
    out = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                          "C:\\TG"], capture_output=True, text=True,
                         env={**os.environ, "KORVA_DRIVE_C": board.drive})
    assert out.returncode == 0, out.stdout
    size = sum(os.path.getsize(os.path.join(folder, f)) for f in os.listdir(folder))
    assert re.search(r"^  kept +%s +%s bytes$" % (match.group(2), format(size, ",")),
                     out.stdout, re.M), out.stdout
    # (a long host path goes on on an indented line of its own)
    joined = re.sub(r"\n {12}", "", out.stdout)
    assert re.search(r"^  NOTE +%s$" % re.escape(stale), joined, re.M), out.stdout
    assert all(len(line) <= 80 for line in out.stdout.splitlines())
    os.remove(stale)
    assert tree_sums(board.drive, skip=r"KORVA-") != before  # converted
    subprocess.run(["sh", os.path.join(folder, "RESTORE.SH")], check=True)
    assert tree_sums(board.drive, skip=r"KORVA-") == before


def use_the_telegard_side(board):
    """What a board does after its conversion: a new user signs up, a post is
    written in GENERAL, the sysop changes a setting. The three files."""
    telegard = os.path.join(board.drive, "TG")
    users = os.path.join(telegard, "DATA", "USERS.DAT")
    data = open(users, "rb").read()
    size = len(data) // (len(board.user_records) - 1)
    with open(users, "ab") as f:
        f.write(data[-size:])  # one more account
    with open(os.path.join(telegard, "MSGS", "GENERAL.JDT"), "ab") as f:
        f.write(b"A reply written on the Telegard side.\r")
    config = os.path.join(telegard, "CONFIG.TG")
    data = bytearray(open(config, "rb").read())
    data[-1] ^= 1
    open(config, "wb").write(bytes(data))
    return {"users": users, "config": config}


def test_a_rerun_over_a_used_board_stops_unless_told():
    """korva converted the board; the board was used; an unattended run
    again stops before writing, naming the files, until --replace-changed is
    given. --check says when it was converted and what changed since. The
    changed files go into the new safety folder."""
    board = make_board()
    code, screen = run_unattended(board, *answers(board))
    assert code == 0, screen
    used = use_the_telegard_side(board)
    changed_users = open(used["users"], "rb").read()
    before = tree_sums(board.drive, skip=r"KORVA-")
    code, screen = run_unattended(board, *answers(board))
    assert code == 2, screen
    said = screen.replace("\n", "")  # the complaint fills whole rows
    assert re.search(r"korva: --yes: 3 files changed since korva converted C:\\TG\\ on "
                     r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d would be replaced: ", said), screen
    for name in ("C:\\TG\\DATA\\USERS.DAT", "C:\\TG\\CONFIG.TG", "C:\\TG\\MSGS\\GENERAL.JDT"):
        assert name in said, screen
    assert "give --replace-changed" in said, screen
    assert tree_sums(board.drive, skip=r"KORVA-") == before  # nothing written
    out = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                          "C:\\TG", "--messages", "jam"], capture_output=True, text=True,
                         env={**os.environ, "KORVA_DRIVE_C": board.drive})
    assert out.returncode == 0, out.stdout
    assert re.search(r"\nThis Telegard installation was converted by korva on [-0-9: ]+\n"
                     r"  \(KORVA-\d{8}-\d{6}\)\.\n"
                     r"3 files the run would replace have changed since:\n"
                     r"  users: C:\\TG\\DATA\\USERS\.DAT\n"
                     r"  configuration: C:\\TG\\CONFIG\.TG\n"
                     r"  message area GENERAL: C:\\TG\\MSGS\\GENERAL\.JDT\n", out.stdout), out.stdout
    assert re.search(r"Warnings \(the run can still go ahead\):\n  1\. 3 files the run would "
                     r"replace have changed since korva converted", out.stdout), out.stdout
    assert all(len(line) <= 80 for line in out.stdout.splitlines())
    time.sleep(1.1)  # a safety folder of its own
    code, screen = run_unattended(board, *answers(board, "--replace-changed"))
    assert code == 0, screen
    folder = re.search(r"are in C:\\TG\\(KORVA-\d{8}-\d{6})\\", screen).group(1)
    kept = [n for n in os.listdir(os.path.join(board.drive, "TG", folder)) if n.endswith("USERS.DAT")]
    assert len(kept) == 1, kept
    assert open(os.path.join(board.drive, "TG", folder, kept[0]), "rb").read() == changed_users
    report = open(os.path.join(board.drive, "TG", folder, "REPORT.TXT")).read()
    assert "Replace files changed since the last conversion?: Yes (given with " \
        "--replace-changed)" in report, report
    # A later commit stopped part way is finished by the next run before it
    # compares: --check says so, and lists nothing as changed.
    use_the_telegard_side(board)
    time.sleep(1.1)
    stopped = subprocess.run([program("korva_faults"), *answers(board, "--replace-changed")],
                             capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120,
                             env={**os.environ, "KORVA_DRIVE_C": board.drive,
                                  "KORVA_RENAME_ERROR": "5", "KORVA_RENAMES_BEFORE_FAILING": "2"})
    assert stopped.returncode != 0, stopped.stderr
    out = subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                          "C:\\TG"], capture_output=True, text=True,
                         env={**os.environ, "KORVA_DRIVE_C": board.drive})
    assert re.search(r"A later commit was stopped part way: the next run finishes it first,",
                     out.stdout), out.stdout
    assert "have changed since" not in out.stdout, out.stdout


def test_the_stage_times_leave_out_the_prompts():
    """A sysop who takes two seconds over the e-mail area's format: the
    message areas stage does not take them, and the answer is in the report."""
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    args = ["--renegade", "C:\\RG", "--telegard", "C:\\TG", "--renegade-version", "10-31",
            "--report", report]
    with Terminal("korva", args=args, env={"KORVA_DRIVE_C": board.drive}) as term:
        term.wait_for(r"Proceed with conversion\? \[Yes\]:")
        term.send("Y")
        term.wait_for(r"File      \[EMAIL\s*\][\s\S]*Choose:", timeout=60)
        time.sleep(2)
        term.send("1")
        code = term.wait_exit(timeout=60)
        assert code == 0, term.text()
    text = open(report).read()
    seconds = float(re.search(r"^message areas \((\d+\.\d+) s\)$", text, re.M).group(1))
    assert seconds < 1.5, text
    assert "  Format of EMAIL: JAM (the key 1 typed at the prompt)\n" in text, text


def test_no_backup_makes_no_folder():
    board = make_board()
    code, screen = run_unattended(board, *answers(board, "--no-backup"))
    assert code == 0, screen
    assert not [d for d in os.listdir(os.path.join(board.drive, "TG")) if d.startswith("KORVA-")]


def test_bad_options_stop_before_anything_is_read():
    out = subprocess.run([program("korva"), "--messages", "hudson"], capture_output=True, text=True)
    assert out.returncode == 2
    assert out.stderr == ("korva: option --messages: 'hudson' is not jam, squish or skip\n"
                          "Try 'korva --help'.\n")
    out = subprocess.run([program("korva"), "--help"], capture_output=True, text=True)
    assert out.returncode == 0 and "--area-format BASE=FORMAT" in out.stdout
    out = subprocess.run([program("korva"), "--version"], capture_output=True, text=True)
    assert out.returncode == 0 and out.stdout.startswith("korva ")
    out = subprocess.run([program("korvamci"), "--version"], capture_output=True, text=True)
    assert out.returncode == 0 and out.stdout.startswith("korvamci ")


if __name__ == "__main__":
    run_tests(globals())
