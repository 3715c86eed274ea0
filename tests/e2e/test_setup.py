"""Installation set-up in a real terminal: located defaults, the path prompts,
the version choice, the orderly aborts and the run-time error report."""

import os
import re
import subprocess
import sys
import tempfile

from harness import (SOURCE, Terminal, answer_setup, finish_pass, make_board, program, row_colours,
                     run_tests)

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import fileareas  # noqa: E402


def start(board, env=None):
    term = Terminal("korva", env=env if env is not None else board.env)
    term.wait_for("Proceed with conversion?")
    term.send("Y")
    return term


def test_located_defaults_and_version_choice():
    board = make_board()
    with start(board) as term:
        term.wait_for(r"Renegade path: C:\\RG\\")
        term.send_key("Enter")
        term.wait_for(r"Telegard path: C:\\TG\\")
        term.send_key("Enter")
        term.wait_for(r"Selection\? \[10-31\]:")
        term.send_key("Enter")
        assert finish_pass(term) == 0
        rows = term.rows()
        assert rows[1].startswith("\u2588 KORVA")  # the banner stays
        # The window is cleared at the end; below it korva says where the
        # safety copy is and what the read-back found.
        assert not any("Processing:" in r for r in rows)
        assert "RESTORE.TXT" in term.text()


def test_typed_path_in_lower_case_without_backslash():
    board = make_board()
    with start(board) as term:
        term.wait_for("Renegade path:")
        term.send("c:\\rg")
        term.wait_for(r"Renegade path: C:\\RG *$|Renegade path: C:\\RG\s")
        term.send_key("Enter")
        term.wait_for("Telegard path:")
        term.send("c:\\tg")
        term.send_key("Enter")
        term.wait_for("Selection?")
        term.send("2")
        assert finish_pass(term) == 0


def test_editing_keys_in_a_real_terminal():
    board = make_board()
    with start(board) as term:
        term.wait_for(r"Renegade path: C:\\RG\\")
        term.send_key("Left")           # keeps the default for editing
        term.send_key("BSpace")         # removes the G
        term.wait_for(r"Renegade path: C:\\R\\ *\n")
        term.send("g")                  # inserted, in upper case
        term.wait_for(r"Renegade path: C:\\RG\\ *\n")
        term.send_key("Home")
        term.send_key("DC")             # Delete under the cursor
        term.wait_for(r"Renegade path: :\\RG\\ *\n")
        term.send(" c/")                # a space and a slash are refused
        term.wait_for(r"Renegade path: C:\\RG\\ *\n")
        term.send_key("Enter")
        term.wait_for(r"Telegard path: C:\\TG\\")
        term.send("x")
        term.send_key("Escape")         # Esc gives the default back
        term.wait_for("Selection?")
        term.send_key("Enter")
        assert finish_pass(term) == 0


def keys_file(board, keys):
    """A file of keys, for korva's standard input: a scripted run."""
    path = os.path.join(board.out, "keys.txt")
    with open(path, "w") as f:
        f.write(keys)
    return path


def test_a_mistyped_path_is_refused_under_its_prompt_and_asked_again():
    board = make_board()
    with start(board) as term:
        term.wait_for("Renegade path:")
        term.send("c:\\nope")
        term.send_key("Enter")
        # Said at once, in colour 12, and the prompt asks again with the path
        # as typed, to mend.
        screen = term.wait_for(r"Renegade path: C:\\NOPE *\nC:\\NOPE\\RENEGADE\.DAT does not "
                               r"exist\. *\nRenegade path: C:\\NOPE *\n")
        assert "Telegard path" not in screen and "Selection" not in screen
        rows = screen.split("\n")
        row = next(i for i, r in enumerate(rows) if r.startswith("C:\\NOPE\\")) + 1
        assert row_colours(term.colours(), row)[0][1]["fg"] == 91  # colour 12
        term.send_key("BSpace", "BSpace", "BSpace", "BSpace")
        term.send("rg")
        term.send_key("Enter")
        term.wait_for(r"Telegard path: C:\\TG\\")
        term.send("c:\\rg")  # a directory without CONFIG.TG
        term.send_key("Enter")
        term.wait_for(r"C:\\RG\\CONFIG\.TG does not exist\. *\nTelegard path: C:\\RG *\n")
        term.send("c:\\tg")  # a first key replaces what is offered
        term.send_key("Enter")
        term.wait_for(r"Selection\? \[10-\d\d\]:")
        term.send("2")
        assert finish_pass(term) == 0, term.text()


def test_scripted_keys_keep_the_abort_after_the_questions():
    # Keys from a file are not asked again: the run ends as it always has,
    # once the questions are answered, naming what is missing.
    cases = [
        ("Yc:\\nowhere\rc:\\nowhere\r\r", 3, "Aborted - C:\\NOWHERE\\RENEGADE.DAT does not exist.",
         "CONFIG.TG"),
        ("Y\rC:\\RG\r\r", 2, "Aborted - C:\\RG\\CONFIG.TG does not exist.", "RENEGADE.DAT does"),
    ]
    board = make_board()
    for keys, code, line, unsaid in cases:
        with Terminal("korva", env=board.env, stdin=keys_file(board, keys)) as term:
            assert term.wait_exit() == code, term.text()
            screen = term.text()
            assert line in screen, screen
            assert unsaid not in screen.replace(line, ""), screen
            assert "Selection? [10-" in screen  # after the questions
            rows = screen.split("\n")
            row = next(i for i, r in enumerate(rows) if r.startswith("Aborted - ")) + 1
            assert row_colours(term.colours(), row)[0][1]["fg"] == 91  # colour 12


def test_ctrl_u_clears_and_tab_completes_a_directory():
    board = make_board()
    os.makedirs(os.path.join(board.drive, "RG", "Msgs-old"))
    with start(board) as term:
        term.wait_for(r"Renegade path: C:\\RG\\")
        term.send_key("C-u")  # clears the line, as Ctrl-Y does
        term.wait_for(r"Renegade path: *\n")
        term.send("c:\\r")
        term.send_key("Tab")  # the one directory that begins so
        term.wait_for(r"Renegade path: C:\\RG\\ *\n")
        term.send("m")
        term.send_key("Tab")  # MENUS, MSGS, Msgs-old: no more in common, a tone
        term.wait_for(r"Renegade path: C:\\RG\\M *\n")
        term.send("s")
        term.send_key("Tab")  # MSGS and Msgs-old agree as far as MSGS
        term.wait_for(r"Renegade path: C:\\RG\\MSGS *\n")
        term.send_key("C-u")
        term.send("c:\\rg")
        term.send_key("Enter")
        term.wait_for(r"Telegard path: C:\\TG\\")
        term.send_key("C-u")
        term.send("C:\\t")
        term.send_key("Tab")
        term.wait_for(r"Telegard path: C:\\TG\\ *\n")
        term.send_key("Enter")
        term.wait_for(r"Selection\? \[10-\d\d\]:")
        term.send("2")
        assert finish_pass(term) == 0, term.text()


def test_missing_scheme_dat_is_runtime_error_2():
    board = make_board()
    os.remove(board.host(board.renegade_data + "SCHEME.DAT"))
    with start(board) as term:
        for prompt in ("Renegade path:", "Telegard path:", "Selection?"):
            term.wait_for(prompt)
            term.send_key("Enter")
        assert term.wait_exit() == 2
        assert "Runtime error 002 at " in term.text()


def test_without_environment_the_current_directory_is_offered():
    board = make_board()
    env = {"KORVA_DRIVE_C": board.env["KORVA_DRIVE_C"]}
    renegade = os.path.join(board.drive, "RG")
    term = Terminal("korva", env=env, cwd=renegade)
    with term:
        term.wait_for("Proceed with conversion?")
        term.send("Y")
        # Started in the board's directory, korva offers it, as typed by the
        # shell: a host path with its "/".
        term.wait_for("Renegade path: " + renegade + "/\n")
        term.send_key("Enter")
        term.wait_for("Telegard path: " + renegade + "/\n")
        term.send("c:\\tg")
        term.send_key("Enter")
        term.wait_for("Selection?")
        term.send("2")
        assert finish_pass(term) == 0, term.text()
    # --check offers it too, and a host path keeps its case and its "/".
    out = subprocess.run([program("korva"), "--check", "--telegard", "C:\\TG"],
                         capture_output=True, text=True, env=env, cwd=renegade, timeout=60)
    assert "Renegade: " + renegade + "/\n" in out.stdout, out.stdout
    assert out.returncode == 0, out.stdout
    out = subprocess.run([program("korva"), "--check", "--renegade", renegade.lower() + "/X",
                          "--telegard", "C:\\TG"], capture_output=True, text=True, env=env,
                         timeout=60)
    assert "Renegade: " + renegade.lower() + "/X/\n" in out.stdout, out.stdout
    assert "\\RENEGADE.DAT" not in out.stdout.replace("C:\\", ""), out.stdout


def test_started_in_a_removed_directory_the_program_directory_is_offered():
    board = make_board()
    env = {"KORVA_DRIVE_C": board.env["KORVA_DRIVE_C"]}
    gone = tempfile.mkdtemp(prefix="korva-gone-")
    with Terminal("/bin/sh", args=["-c", 'rmdir "$PWD" && exec "$0"', program("korva")],
                  env=env, cwd=gone) as term:
        term.wait_for("Proceed with conversion?")
        term.send("Y")
        build_dir = os.path.dirname(program("korva")) + "/"
        term.wait_for("Renegade path: " + build_dir + "\n")
        term.send("c:\\rg")
        term.send_key("Enter")
        term.wait_for("Telegard path: " + build_dir + "\n")
        term.send_key("C-c")
        assert term.wait_exit() == 255


def test_a_host_path_is_said_as_given():
    board = make_board()
    out = subprocess.run([program("korva"), "--yes", "--messages", "jam", "--renegade", "C:\\RG",
                          "--telegard", "/srv/nonexist"], capture_output=True, text=True,
                         env=board.env, stdin=subprocess.DEVNULL, timeout=60)
    assert out.returncode == 3, out.stderr
    assert "korva: /srv/nonexist/CONFIG.TG does not exist" in out.stderr, out.stderr


def check(board, *extra):
    return subprocess.run([program("korva"), "--check", "--renegade", "C:\\RG", "--telegard",
                           "C:\\TG", *extra], capture_output=True, text=True, env=board.env,
                          timeout=60)


def unattended(board, *extra):
    """korva --yes in the terminal; its exit code, screen and report."""
    report = os.path.join(board.out, "report.txt")
    with Terminal("korva", args=["--yes", "--messages", "jam", "--report", report, *extra],
                  env=board.env, stdin="/dev/null") as term:
        code = term.wait_exit(timeout=60)
        screen = term.text()
    return code, screen, open(report).read() if os.path.exists(report) else ""


# (the board's layout of EXTENDED.DAT, what --check and --yes take)
VERSIONS = [(9, "10-31", "10-line"), (4, "10-05", "5-line")]


def test_the_version_that_extended_dat_fits():
    for lines, version, described in VERSIONS:
        board = make_board()
        if lines == 4:
            fileareas.write_extended(board, 4)
        out = check(board)
        assert re.search(r"EXTENDED.DAT \(\d+ lines\) fits %s\." % version, out.stdout), out.stdout
        # --yes without --renegade-version takes the version that fits.
        code, screen, report = unattended(board)
        assert code == 0, screen
        assert "Renegade version: %s (%s descriptions)" % (version, described) in report, report
        assert "not " + version not in report, report
    # On a 10-31 board the prompt offers 10-31. Typing 1 takes 10-05 all the
    # same: a warning at the prompt, in the list at the end and its count,
    # and in the report.
    board = make_board()
    report = os.path.join(board.out, "report.txt")
    with Terminal("korva", args=["--report", report], env=board.env) as term:
        term.wait_for("Proceed with conversion?")
        term.send("Y")
        for prompt in ("Renegade path:", "Telegard path:"):
            term.wait_for(prompt)
            term.send_key("Enter")
        term.wait_for(r"EXTENDED.DAT fits version 10-31\.\s+Selection\? \[10-31\]:")
        term.send("1")
        assert finish_pass(term) == 0, term.text()
        screen = term.text()
    listed = re.search(r"Warnings: what was not converted as it stood\n(.*)The run finished with "
                       r"(\d+) warnings?", screen, re.S)
    assert listed, screen
    assert "fits 10-31, not 10-05" in re.sub(r"\n\s+", " ", listed.group(1)), screen
    text = open(report).read()
    assert re.search(r"\n%s warnings?: what was not converted as it stood\n(  .*\n)*"
                     r"  Renegade version: EXTENDED.DAT \(\d+ lines\) fits 10-31, not 10-05 "
                     r"\(typed at the prompt\)" % listed.group(2), text), text
    # --check lists a version given that does not fit among its warnings.
    out = check(board, "--renegade-version", "10-05")
    assert re.search(r"--renegade-version\s+10-05\s+does\s+not", out.stdout), out.stdout
    assert re.search(r"Warnings \(the run can still go ahead\):\n  1\. Renegade version: "
                     r"EXTENDED.DAT \(\d+ lines\) fits 10-31, not 10-05", out.stdout), out.stdout
    assert out.returncode == 0, out.stdout


def test_the_readme_scripted_run_keeps_every_description():
    """The README's scripted example, keys from a file, on a board whose
    EXTENDED.DAT fits 10-31: Enter at the version takes 10-31, and every
    10-line description arrives whole."""
    from test_file_areas import check_file_areas
    board = make_board()
    keys = os.path.join(board.out, "keys")
    with open(keys, "wb") as f:
        f.write(b"Y\r\r\r1")
    with Terminal("korva", env=board.env, stdin=keys) as term:
        assert term.wait_exit(timeout=120) == 0, term.text()
        assert "Renegade version" not in term.text(), term.text()  # no warning of it
    check_file_areas(board, 9)
    assert os.path.getsize(board.host("C:\\RG\\FILES\\UTILS\\UTILS.FBE")) == 1028


def test_a_rerun_asks_before_replacing_what_changed_since():
    """At a second run over a board used since, the files changed are named
    before anything is written; Enter (No) ends the run with nothing
    changed, Y goes on."""
    from test_unattended import tree_sums, use_the_telegard_side
    board = make_board()
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "\r")
        assert finish_pass(term) == 0, term.text()
    use_the_telegard_side(board)
    before = tree_sums(board.drive, skip=r"KORVA-")
    for key, code in (("Enter", 0), ("Y", None)):
        with Terminal("korva", env=board.env) as term:
            answer_setup(term, "\r")
            term.wait_for(r"Replace them\? \[No\]:")
            screen = term.text()
            assert re.search(r"This Telegard installation was converted by korva on "
                             r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\. 3\s+files the run replaces have "
                             r"changed since", screen), screen
            for group in ("  users: USERS.DAT", "  configuration: CONFIG.TG",
                          "  message area GENERAL: GENERAL.JDT"):
                assert "\n" + group + "\n" in screen, screen
            assert "The old files go into the safety folder" in screen
            if key == "Enter":
                term.send_key("Enter")
                assert term.wait_exit() == 0, term.text()
                assert "Replace them? [No]: No" in term.text()
                assert tree_sums(board.drive, skip=r"KORVA-") == before
            else:
                term.send("Y")
                assert finish_pass(term) == 0, term.text()
    assert tree_sums(board.drive, skip=r"KORVA-") != before


def test_the_command_line_is_refused_before_anything_is_read():
    board = make_board()
    before = {}
    for top in ("RG", "TG"):
        for directory, _, files in os.walk(os.path.join(board.drive, top)):
            for name in files:
                path = os.path.join(directory, name)
                before[path] = open(path, "rb").read()
    users = os.path.join(board.drive, "RG", "DATA", "USERS.DAT")
    linked = os.path.join(board.out, "report-link")
    os.symlink(os.path.join(board.drive, "TG", "CONFIG.TG"), linked)
    cases = [
        (["--report", users], r"--report: .*USERS.DAT is C:\\RG\\DATA\\USERS.DAT, the Renegade"),
        (["--report", linked], r"--report: .*report-link is C:\\TG\\CONFIG.TG, the Telegard"),
        (["--area-format", "GENRAL=skip"], r"--area-format GENRAL: no message area has that base "
                                           r"name; the areas are EMAIL, GENERAL, SYSOPS"),
    ]
    for extra, complaint in cases:
        out = subprocess.run([program("korva"), "--yes", "--messages", "jam", *extra],
                             capture_output=True, text=True, env=board.env,
                             stdin=subprocess.DEVNULL, timeout=60)
        assert out.returncode == 2, (extra, out.stdout, out.stderr)
        assert re.search(complaint, out.stderr), out.stderr
        assert out.stdout == "", out.stdout  # nothing asked, nothing drawn
    for path, data in before.items():
        assert open(path, "rb").read() == data, path
    # --check names the area format's typo too.
    out = check(board, "--area-format", "GENRAL=skip")
    assert out.returncode == 1 and re.search(r"UNKNOWN\s+GENRAL\s", out.stdout), out.stdout


def test_a_host_path_too_long_is_said_as_such():
    board = make_board()
    # Drive D: mapped to a directory whose name alone is longer than a host
    # path may be.
    out = subprocess.run([program("korva"), "--yes", "--drive", "D=" + "/x" * 2100,
                          "--renegade", "D:\\RG", "--telegard", "C:\\TG", "--messages", "jam"],
                         capture_output=True, text=True, env=board.env,
                         stdin=subprocess.DEVNULL, timeout=60)
    assert out.returncode == 3, out.stderr
    assert "longer than this host takes" in out.stderr, out.stderr
    assert "there is no directory" not in out.stderr, out.stderr


if __name__ == "__main__":
    run_tests(globals())
