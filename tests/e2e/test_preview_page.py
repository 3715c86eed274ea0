"""korvamci --html in a real terminal, and the page it writes opened in
headless Chromium: a known cell's colour in both panes, a screen that
converts faithfully drawing the same pixels in both, and a "50% off" file
marked as different. Then the menu card (PREVIEW.HTML) that a korva run over
the sample board leaves in its safety folder, opened the same way. Without chromium the test is skipped (exit code 77),
saying why; under CI (the CI variable set) it fails instead."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

import glob

from harness import SOURCE, Terminal, answer_setup, board_sums, finish_pass, make_board, program, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import menus  # noqa: E402
from sampleboard.layouts import Scheme  # noqa: E402

SKIPPED = 77
CHROMIUM = os.environ.get("KORVA_CHROMIUM") or shutil.which("chromium") or "chromium"

BLUE = (0x00, 0x00, 0xAA)
RED = (0xAA, 0x00, 0x00)
BLACK = (0, 0, 0)
DIFFERS = (0xFF, 0x00, 0x00)  # the outline of a cell drawn differently
ROW_HEIGHT = 19

# Row 1: 30 cells on blue, then 10 in colour 1 of the scheme (yellow on red).
FAITHFUL = b"|17" + b" " * 30 + b"^1" + b" " * 10 + b"|07|16\r\n\xdb\xb2\xb1\xb0 done\r\n"
SALE = b"|11Save 50% off today\r\n"


def scheme_bytes():
    data = bytearray(Scheme.SIZE)
    data[Scheme.COLOURS.offset + 1] = 0x4E
    return bytes(data)


def board(files):
    path = tempfile.mkdtemp(prefix="korvamci-page-")
    for name, content in {"SCHEME.DAT": scheme_bytes(), **files}.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(content)
    return path


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def screenshot(page, work, height=900):
    shot = os.path.join(work, "shot.png")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=work),
             "--window-size=1700,%d" % height, "--hide-scrollbars", "--screenshot=" + shot]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium will not start as root without it
    subprocess.run([CHROMIUM, *flags, "file://" + page], capture_output=True, timeout=120,
                   check=True)
    return read_png(shot)


def runs(row, colour, least):
    """(start, length) of every run of at least `least` pixels of `colour`."""
    found, start = [], None
    for x, pixel in enumerate(row + [None]):
        if pixel == colour and start is None:
            start = x
        elif pixel != colour and start is not None:
            if x - start >= least:
                found.append((start, x - start))
            start = None
    return found


def make_page(path, specs):
    """korvamci --html in the terminal; returns its screen and exit code."""
    with Terminal("korvamci", ["--html", "page.html", *specs], cwd=path) as term:
        code = term.wait_exit(timeout=20)
        return term.text(), code


def test_a_faithful_screen_draws_the_same_pixels_in_both_panes():
    path = board({"WELCOME.ANS": FAITHFUL})
    try:
        screen, code = make_page(path, ["WELCOME.ANS"])
        assert code == 0, screen
        assert "Wrote page.html: 1 screens, 0 looking different." in screen, screen
        width, height, rows = screenshot(os.path.join(path, "page.html"), path)
        # The first row of blue cells: one run in each pane, 30 cells long.
        top = next(y for y in range(height) if len(runs(rows[y], BLUE, 100)) == 2)
        (left_a, run_a), (left_b, run_b) = runs(rows[top + ROW_HEIGHT // 2], BLUE, 100)
        assert run_a == run_b and left_b > width // 3, (left_a, run_a, left_b, run_b)
        cell = run_a / 30
        y = top + ROW_HEIGHT // 2
        for left in (left_a, left_b):
            assert rows[y][left + int(cell / 2)] == BLUE  # row 1, column 1
            assert rows[y][left + int(34.5 * cell)] == RED  # row 1, column 35: ^1 as `4E
        # 80 x 25 cells, pixel for pixel the same.
        pane_width, pane_height = int(80 * cell), 25 * ROW_HEIGHT
        for dy in range(pane_height):
            a = rows[top + dy][left_a:left_a + pane_width]
            b = rows[top + dy][left_b:left_b + pane_width]
            assert a == b, "the panes differ in pixel row %d" % dy
            assert DIFFERS not in a, "a cell is marked as different in pixel row %d" % dy
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_fifty_percent_off_is_marked_as_different():
    path = board({"SALE.ASC": SALE, "WELCOME.ANS": FAITHFUL})
    try:
        screen, code = make_page(path, ["*.ASC"])
        assert code == 0, screen
        assert "SALE.ASC\n  looks different: first at row 1, column 8" in screen, screen
        with open(os.path.join(path, "page.html"), encoding="utf-8") as f:
            html = f.read()
        assert "looks different: first at row 1, column 8" in html
        assert "http" not in html and "src=" not in html  # nothing from outside
        width, height, rows = screenshot(os.path.join(path, "page.html"), path)
        # Both panes show the outline of the changed cell, below the legend.
        pane_top = next(y for y in range(height) if len(runs(rows[y], BLACK, 600)) == 2)
        marked = [x for y in range(pane_top, pane_top + 2 * ROW_HEIGHT)
                  for x, pixel in enumerate(rows[y]) if pixel == DIFFERS]
        assert marked and min(marked) < width // 3 and max(marked) > width // 3, marked[:5]
    finally:
        shutil.rmtree(path, ignore_errors=True)


def test_the_sample_boards_display_files():
    board = make_board().out
    data, text = os.path.join(board, "C", "RG", "DATA"), os.path.join(board, "C", "RG", "TEXT")
    page = os.path.join(board, "screens.html")
    before = {n: open(os.path.join(text, n), "rb").read() for n in os.listdir(text)}
    with Terminal("korvamci", ["--html", page, os.path.join(text, "*.*")], cwd=data) as term:
        assert term.wait_exit(timeout=20) == 0, term.text()
        screen = term.text()
    assert "SALE.ASC\n  looks different: first at row 1, column 8" in screen, screen
    assert "Wrote %s: 4 screens, 1 looking different." % page in screen, screen
    # Only the page was written: the Renegade board's files are as they were.
    assert {n: open(os.path.join(text, n), "rb").read() for n in os.listdir(text)} == before
    with open(page, encoding="utf-8") as f:
        html = f.read()
    assert html.count('class="looks-different"') == 1, html[:2000]
    width, height, rows = screenshot(page, board, height=2600)
    # WELCOME.ANS comes last: its row 1 is yellow on blue from column 1, as
    # ESC [1;33;44m makes it, 15 cells in both panes.
    top = max(y for y in range(height) if len(runs(rows[y], BLUE, 50)) == 2)
    blue = runs(rows[top], BLUE, 50)
    assert blue[0][1] == blue[1][1] and blue[1][0] > width // 3, blue


def test_a_page_that_cannot_be_written_is_refused_before_anything_is_written():
    path = board({"SALE.ASC": SALE})
    os.mkdir(os.path.join(path, "folder"))
    cases = [
        (["--html", "/nonexistent/page.html", "SALE.ASC"], "there is no directory /nonexistent"),
        (["--html", "folder", "SALE.ASC"], "it is no ordinary file"),
        (["--html", "page.html"], "need a FILESPEC"),
        (["--html"], "--html needs the name of the page"),
        (["--html", "page.html", "--preview", "SALE.ASC"], "one at a time"),
    ]
    try:
        before = sorted(os.listdir(path))
        for args, message in cases:
            done = subprocess.run([program("korvamci"), *args], cwd=path, capture_output=True,
                                  text=True, stdin=subprocess.DEVNULL)
            assert done.returncode == 2, (args, done.returncode, done.stderr)
            assert message in done.stderr, (args, done.stderr)
            assert done.stdout == "", (args, done.stdout)
            assert sorted(os.listdir(path)) == before, args
    finally:
        shutil.rmtree(path, ignore_errors=True)


# A menu whose first title is white on blue (the sample scheme's ^2) for 7
# cells, then yellow (^1): it converts faithfully. Its prompt has "50% off".
CARD_MENU = menus.menu_text({
    "header": menus.header("^2 KORVA ^1done", "^1Save 50% off: ", fallback="MAIN"),
    "commands": [menus.command(menus.item("Q", "uit"), "Quit", "Q", "G")],
})


def test_korvas_menu_card_in_the_safety_folder_and_the_display_files_command():
    board = make_board()
    with open(os.path.join(board.out, "C", "RG", "MENUS", "CARD.MNU"), "wb") as f:
        f.write(CARD_MENU)
    with Terminal("korva", env=board.env) as term:
        answer_setup(term, "1")
        code = finish_pass(term, "1")
        screen = term.text()
    assert code == 0, screen
    # One warning counts the texts that look different; the report names
    # each with the menu, the text and the first differing cell.
    assert "3 texts look different as Telegard draws them (PREVIEW.HTML, the report)" in screen, \
        screen
    report = glob.glob(os.path.join(board.out, "C", "TG", "KORVA-*", "REPORT.TXT"))[0]
    with open(report, encoding="cp437") as f:
        text = f.read()
    assert "  3 texts look different as Telegard draws them (PREVIEW.HTML, the report)\n" in text
    assert "Looks different: CARD.MNU, prompt, first at row 1, column 8" in text
    # The display files are left to korvamci, whose command the report gives
    # as shell lines within 80 columns.
    lines = text.split("\n")
    first = next(i for i, line in enumerate(lines) if "korvamci --into" in line)
    last = next(i for i in range(first, len(lines)) if not lines[i].endswith("\\"))
    assert all(len(line) <= 80 for line in lines[first:last + 1]), lines[first:last + 1]
    command = "\n".join(lines[first:last + 1])
    text = os.path.join(board.out, "C", "RG", "TEXT")
    before = {n: open(os.path.join(text, n), "rb").read() for n in os.listdir(text)}
    into = os.path.join(board.out, "display")
    os.mkdir(into)
    done = subprocess.run(command.replace("korvamci", program("korvamci"), 1)
                          .replace("TELEGARD-DISPLAY-DIR", into), shell=True,
                          capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert done.returncode == 0, (command, done.stdout, done.stderr)
    assert sorted(os.listdir(into)) == sorted(before), os.listdir(into)
    assert {n: open(os.path.join(text, n), "rb").read() for n in os.listdir(text)} == before
    pages = glob.glob(os.path.join(board.out, "C", "TG", "KORVA-*", "PREVIEW.HTML"))
    assert len(pages) == 1, pages
    with open(pages[0], encoding="utf-8") as f:
        html = f.read()
    assert "not Telegard's menu screen" in html
    for name, _, _ in menus.MENUS + [("CARD.MNU", None, None)]:
        assert "Menu " + name in html, name
    assert "File area names" in html and "Message area names" in html
    assert "command 1, key Q: long description" in html
    assert "http" not in html and "src=" not in html  # nothing from outside
    width, height, rows = screenshot(pages[0], board.out, height=12000)
    # The only blue cells of the page: CARD.MNU's first title, 7 cells in both panes.
    top = next(y for y in range(height) if len(runs(rows[y], BLUE, 40)) == 2)
    (left_a, run_a), (left_b, run_b) = runs(rows[top + 1], BLUE, 40)  # above the glyphs
    assert run_a == run_b and left_b > left_a + run_a, (left_a, run_a, left_b, run_b)
    cell = run_a / 7
    for dy in range(ROW_HEIGHT):
        a = rows[top + dy][left_a:left_a + int(80 * cell)]
        b = rows[top + dy][left_b:left_b + int(80 * cell)]
        assert a == b, "the panes differ in pixel row %d" % dy
        assert DIFFERS not in a, "a cell is marked as different in pixel row %d" % dy


def test_a_dry_run_with_keep_writes_the_card_and_check_counts_the_display_files():
    board = make_board()
    before = board_sums(board)
    keep = os.path.join(board.out, "kept")
    with Terminal("korva", ["--dry-run", "--keep", keep], env=board.env) as term:
        answer_setup(term, "1")
        code = finish_pass(term, "1")
        screen = term.text()
    assert code == 0, screen
    assert os.path.isfile(os.path.join(keep, "PREVIEW.HTML")), os.listdir(keep)
    assert not glob.glob(os.path.join(board.out, "C", "TG", "KORVA-*")), "a safety folder"
    check = subprocess.run([program("korva"), "--check"], env=dict(os.environ, **board.env),
                           capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert "Display files in C:\\RG\\TEXT\\: 4 (korvamci would give 2 warnings)" \
        in check.stdout, check.stdout[-1500:]
    assert re.search(r"korvamci --into \\?\s*TELEGARD-DISPLAY-DIR ", check.stdout), \
        check.stdout[-1500:]
    after = board_sums(board)
    assert {k: v for k, v in after.items() if not k.startswith("kept")} == before


if __name__ == "__main__":
    if not shutil.which(CHROMIUM):
        print("SKIPPED: no chromium (%s) to open korvamci's preview page in "
              "(Debian: apt-get install chromium)" % CHROMIUM)
        sys.exit(1 if os.environ.get("CI") else SKIPPED)
    run_tests(globals())
