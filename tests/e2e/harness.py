"""Runs the real programs in a real 80 x 25 terminal (tmux) for end-to-end tests.

    with Terminal("korva", env={...}, cwd=...) as term:
        term.wait_for("Proceed with conversion?")
        term.send("N")
        code = term.wait_exit()
        assert "Aborted." in term.text()

send() types keys as given (tmux send-keys -l); send_key() sends a named key
("Enter", "Escape", "Left", "BSpace", "Home", "End", "DC", "IC", "F1").
text() is the screen as plain text; colours() the screen with its escape
sequences (capture-pane -e) and cell() the colours of one cell.
"""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import uuid

BUILD = os.environ.get("KORVA_BUILD") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build")
SOURCE = os.environ.get("KORVA_SOURCE") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..")


def program(name):
    return os.path.abspath(os.path.join(BUILD, name))


class Terminal:
    def __init__(self, command, args=(), env=None, cwd=None, width=80, height=25, stdin=None):
        self.session = "korva-" + uuid.uuid4().hex[:10]
        self.workdir = tempfile.mkdtemp(prefix="korva-e2e-")
        # A tmux server of its own, its socket in the work directory: tests
        # that run at the same time neither share nor race for one server.
        self.tmux = ["tmux", "-S", os.path.join(self.workdir, "tmux")]
        self.exit_file = os.path.join(self.workdir, "exit")
        self.env = dict(env or {})
        # The programs draw the PC characters as UTF-8 only in a UTF-8
        # locale: unless a test says otherwise, they run in one, whatever
        # the machine's own locale is.
        if not any(k in self.env for k in ("LC_ALL", "LC_CTYPE", "LANG")):
            self.env["LC_ALL"] = "C.UTF-8"
        self.cwd = cwd or self.workdir
        exe = program(command) if "/" not in command else command
        line = " ".join(shlex.quote(a) for a in [exe, *args])
        if stdin is not None:
            line += " < " + shlex.quote(stdin)
        exports = " ".join("%s=%s" % (k, shlex.quote(v)) for k, v in self.env.items())
        script = "cd %s; stty sane; %s %s; echo $? > %s; sleep 600" % (
            shlex.quote(self.cwd), ("env " + exports) if exports else "", line,
            shlex.quote(self.exit_file))
        subprocess.run([*self.tmux, "new-session", "-d", "-s", self.session, "-x", str(width),
                        "-y", str(height), "bash --norc --noprofile -c " + shlex.quote(script)],
                       check=True, env={**os.environ, "TERM": "xterm-256color"})

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        subprocess.run([*self.tmux, "kill-session", "-t", self.session], capture_output=True)
        shutil.rmtree(self.workdir, ignore_errors=True)

    def send(self, keys):
        subprocess.run([*self.tmux, "send-keys", "-t", self.session, "-l", keys], check=True)

    def send_key(self, *names):
        subprocess.run([*self.tmux, "send-keys", "-t", self.session, *names], check=True)

    def resize(self, width, height):
        """Makes the terminal width x height, as a sysop dragging its window."""
        subprocess.run([*self.tmux, "resize-window", "-t", self.session, "-x", str(width),
                        "-y", str(height)], check=True)

    def text(self):
        out = subprocess.run([*self.tmux, "capture-pane", "-t", self.session, "-p"],
                             capture_output=True, text=True, check=True).stdout
        return out

    def rows(self):
        lines = self.text().split("\n")
        return (lines + [""] * 25)[:25]

    def colours(self):
        return subprocess.run([*self.tmux, "capture-pane", "-t", self.session, "-p", "-e"],
                              capture_output=True, text=True, check=True).stdout

    def cursor(self):
        out = subprocess.run([*self.tmux, "display-message", "-t", self.session, "-p",
                              "#{cursor_x} #{cursor_y} #{cursor_flag}"],
                             capture_output=True, text=True, check=True).stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1, out[2] == "1"

    def wait_for(self, pattern, timeout=10.0):
        """Waits until the screen shows the text (or regular expression)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            screen = self.text()
            if (pattern in screen) or re.search(pattern, screen):
                return screen
            if self.exited() is not None and pattern not in screen:
                time.sleep(0.1)
                screen = self.text()
                if (pattern in screen) or re.search(pattern, screen):
                    return screen
                break
            time.sleep(0.05)
        raise AssertionError("screen never showed %r; it shows:\n%s" % (pattern, self.text()))

    def exited(self):
        try:
            with open(self.exit_file) as f:
                return int(f.read().strip())
        except (FileNotFoundError, ValueError):
            return None

    def wait_exit(self, timeout=10.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            code = self.exited()
            if code is not None:
                time.sleep(0.1)
                return code
            time.sleep(0.05)
        raise AssertionError("the program did not end; the screen shows:\n" + self.text())

    def stty(self):
        """The terminal's modes after the program ended (run in the same pane)."""
        tty = subprocess.run([*self.tmux, "display-message", "-t", self.session, "-p",
                              "#{pane_tty}"], capture_output=True, text=True).stdout.strip()
        return subprocess.run(["stty", "-a", "-F", tty], capture_output=True, text=True).stdout


SGR = re.compile(r"\x1b\[([0-9;]*)m")


def row_colours(colour_text, row):
    """The (character, sgr-state) pairs of one screen row (1-based) of capture-pane -e."""
    line = colour_text.split("\n")[row - 1]
    state = {"fg": None, "bg": None}
    cells = []
    pos = 0
    while pos < len(line):
        m = SGR.match(line, pos)
        if m:
            codes = [int(c) if c else 0 for c in m.group(1).split(";")]
            for c in codes:
                if c == 0:
                    state = {"fg": None, "bg": None}
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    state["fg"] = c
                elif 40 <= c <= 47:
                    state["bg"] = c
                elif c == 39:
                    state["fg"] = None
                elif c == 49:
                    state["bg"] = None
            pos = m.end()
            continue
        cells.append((line[pos], dict(state)))
        pos += 1
    return cells


def run_test(fn):
    """Runs one test function and exits with its result (for ctest)."""
    import sys
    import traceback
    try:
        fn()
    except Exception:  # noqa: BLE001 - report any failure to ctest
        traceback.print_exc()
        sys.exit(1)
    print("ok", fn.__name__)


def run_tests(namespace):
    """Runs every function named test_* in the module's namespace."""
    import sys
    import traceback
    failed = 0
    for name, fn in sorted(namespace.items()):
        if name.startswith("test_") and callable(fn):
            try:
                fn()
                print("ok  ", name)
            except Exception:  # noqa: BLE001
                failed += 1
                print("FAIL", name)
                traceback.print_exc()
    sys.exit(1 if failed else 0)


def make_board(*flags, **kwargs):
    """Writes the sample board into a fresh temporary directory; returns it.
    `flags` are generator options as given (make_board("--large", "--users",
    "300")); each keyword gives one with its value (scale=20: --scale 20)."""
    import sys
    sys.path.insert(0, os.path.join(SOURCE, "tools"))
    from sampleboard.generate import main as generate
    out = tempfile.mkdtemp(prefix="korva-board-")
    import atexit
    atexit.register(shutil.rmtree, out, True)  # removed when the test script ends
    args = [out, *flags]
    for key, value in kwargs.items():
        args += ["--" + key, str(value)]
    return generate(args)


def board_sums(board):
    """Checksums of every file of the board (its path from the board's folder
    to its sum; a symbolic link is its text), leaving out korva's own: the
    safety folders (KORVA-...) and the staged files (.korva-...)."""
    import hashlib
    sums = {}
    for directory, dirs, files in os.walk(board.out):
        dirs[:] = [d for d in dirs if not d.startswith(("KORVA-", ".korva-"))]
        for name in files + [d for d in dirs if os.path.islink(os.path.join(directory, d))]:
            if name.startswith(("KORVA-", ".korva-")):
                continue
            path = os.path.join(directory, name)
            if os.path.islink(path):
                sums[os.path.relpath(path, board.out)] = "-> " + os.readlink(path)
            else:
                with open(path, "rb") as f:
                    sums[os.path.relpath(path, board.out)] = hashlib.sha256(f.read()).hexdigest()
    return sums


def korva_names(board):
    """The staged and kept files (.korva-...) anywhere on the board."""
    found = []
    for directory, dirs, files in os.walk(board.out):
        found += [os.path.join(directory, n) for n in files + dirs if n.startswith(".korva-")]
    return sorted(found)


def answer_setup(term, version_key="1"):
    """Answers the confirmation, takes both located paths (C:\\RG\\ and
    C:\\TG\\ on the sample board) and picks the Renegade version, each once
    its question is on screen."""
    term.wait_for("Proceed with conversion?")
    term.send("Y")
    term.wait_for(r"Renegade path: C:\\RG\\")
    term.send_key("Enter")
    term.wait_for(r"Telegard path: C:\\TG\\")
    term.send_key("Enter")
    term.wait_for(r"Selection\? \[10-(05|31)\]:")
    term.send(version_key)


def finish_pass(term, format_key="1", timeout=120.0):
    """Answers the message area stage's format prompt (once, with a key that
    decides every area when it is 1, 2 or 3) and waits for the end of the run."""
    deadline = time.time() + timeout
    answered = False
    while time.time() < deadline:
        code = term.exited()
        if code is not None:
            time.sleep(0.1)
            return code
        if not answered and "Choose:" in term.text():
            term.send(format_key)
            answered = format_key in "123"
            time.sleep(0.2)
        time.sleep(0.05)
    raise AssertionError("the run did not end; the screen shows:\n" + term.text())
