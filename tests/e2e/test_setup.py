"""Installation set-up in a real terminal: located defaults, the path prompts,
the version choice, the orderly aborts and the run-time error report."""

import os

from harness import Terminal, finish_pass, make_board, program, row_colours, run_tests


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
        term.wait_for(r"Selection\? \[10-05\]:")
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


def test_missing_renegade_dat_is_reported_first():
    board = make_board()
    with start(board) as term:
        term.wait_for("Renegade path:")
        term.send("c:\\nowhere")
        term.send_key("Enter")
        term.wait_for("Telegard path:")
        term.send("c:\\nowhere")
        term.send_key("Enter")
        term.wait_for("Selection?")
        term.send_key("Enter")
        assert term.wait_exit() == 3  # path not found: there is no C:\NOWHERE
        screen = term.text()
        assert "Aborted - C:\\NOWHERE\\RENEGADE.DAT does not exist." in screen
        assert "CONFIG.TG does not exist" not in screen
        rows = screen.split("\n")
        row = next(i for i, r in enumerate(rows) if r.startswith("Aborted - ")) + 1
        assert row_colours(term.colours(), row)[0][1]["fg"] == 91  # colour 12


def test_missing_config_tg_aborts():
    board = make_board()
    with start(board) as term:
        term.wait_for("Renegade path:")
        term.send_key("Enter")
        term.wait_for("Telegard path:")
        term.send("C:\\RG")
        term.send_key("Enter")
        term.wait_for("Selection?")
        term.send_key("Enter")
        assert term.wait_exit() == 2  # file not found
        assert "Aborted - C:\\RG\\CONFIG.TG does not exist." in term.text()


def test_missing_scheme_dat_is_runtime_error_2():
    board = make_board()
    os.remove(board.host(board.renegade_data + "SCHEME.DAT"))
    with start(board) as term:
        for prompt in ("Renegade path:", "Telegard path:", "Selection?"):
            term.wait_for(prompt)
            term.send_key("Enter")
        assert term.wait_exit() == 2
        assert "Runtime error 002 at " in term.text()


def test_without_environment_the_program_directory_is_offered():
    board = make_board()
    env = {"KORVA_DRIVE_C": board.env["KORVA_DRIVE_C"]}
    with start(board, env=env) as term:
        build_dir = os.path.dirname(program("korva")) + "/"
        term.wait_for("Renegade path: " + build_dir)
        term.send_key("Escape")  # Esc keeps the default
        term.wait_for("Telegard path: " + build_dir)
        term.send_key("Enter")
        term.wait_for("Selection?")
        term.send_key("Enter")
        assert term.wait_exit() == 2
        assert "RENEGADE.DAT does not exist." in term.text()


if __name__ == "__main__":
    run_tests(globals())
