"""The Renegade board's menus: text files of one value per line in C:\\RG\\MENUS\\.

A menu is 15 header lines (three titles, the help files, the prompt, access,
password, fall-back menu, two numbers, three colour numbers and the flag
letters) and then seven lines per command (long and short description, keys,
access, command code, options, flag letters: H hidden, U always shown). The
texts carry Renegade's MCI codes (%BN, %TL) and colour codes (^1 to ^9), as
the menus of a working board do. The large board (--menus) has the four
menus and generated ones beside them (AREA005.MNU ...), each with a dozen
commands taken from the four.
"""

# Header lines in their order.
HEADER_FIELDS = ("title1", "title2", "title3", "help", "long_help", "prompt", "acs", "password",
                 "fallback", "forced_help", "columns", "colour1", "colour2", "colour3", "flags")


def header(title1, prompt, help_file="", fallback="MAIN", acs="", password="", title2="",
           title3="", long_help="", forced_help=0, columns=4, colours=(4, 3, 5), flags=""):
    return [title1, title2, title3, help_file, long_help, prompt, acs, password, fallback,
            str(forced_help), str(columns), *(str(c) for c in colours), flags]


def command(long_text, short_text, keys, code, options="", acs="", flags=""):
    return [long_text, short_text, keys, acs, code, options, flags]


def item(letter, rest):
    """A menu line such as (^3M^1)essages: the key in colour 3, the rest in colour 1."""
    return "^4(^3%s^4)^1%s" % (letter, rest)


MAIN = {
    "header": header(
        "^5%BN ^3Main Menu", "^4[^3%TL^4 left] ^5Main ^4(^3?^4=Help)^1: ", help_file="MAIN",
        long_help="MAINL", title2="^1Welcome back, ^3%FN^1!", flags="CT"),
    "commands": [
        command("", "", "GTITLE", "-F", "MAINHDR", flags="H"),
        command(item("M", "essage Section"), "Messages", "M", "-^", "MSGS"),
        command(item("F", "ile Section"), "Files", "F", "-^", "FILES"),
        command(item("Y", "our settings"), "Settings", "Y", "OP", "1"),
        command(item("U", "ser list"), "Users", "U", "OP", "10"),
        command(item("P", "ersonal screen length"), "Length", "P", "OP", "7"),
        command(item("N", "ew user letter"), "Letter", "N", "OP", "21", flags="U"),
        command(item("D", "eposit time"), "Deposit", "D", "$D", "30"),
        command(item("W", "ithdraw time"), "Withdraw", "W", "$W", "30"),
        command(item("S", "ysOp menu"), "SysOp", "S", "-^", "SYSOP", acs="s255"),
        command(item("G", "oodbye (%TL left)"), "Logoff", "G", "G"),
        command("", "", "?", "-F", "MAIN", flags="H"),
        command("", "", "EVERYTIME", "-F", "TIMELEFT", flags="HU"),
    ],
}

MESSAGES = {
    "header": header(
        "^5Message Section ^4- ^3%MB", "^4[^3%M#^4] ^5Messages^1: ", help_file="MSGS",
        fallback="MAIN", columns=3, colours=(4, 3, 9), flags="N5"),
    "commands": [
        command(item("R", "ead messages"), "Read", "R", "MR"),
        command(item("P", "ost a message"), "Post", "P", "MP"),
        command(item("S", "can new mail"), "Scan", "S", "MN"),
        command(item("D", "ownload QWK packet"), "QWK down", "D", "!D"),
        command(item("U", "pload QWK reply"), "QWK up", "U", "!U"),
        command(item("Q", "WK settings"), "QWK set", "Q", "!P"),
        command(item("O", "ptions: scan areas"), "Scan set", "O", "OP", "29"),
        command(item("Q", "uit to main"), "Main", "Q", "-^", "MAIN"),
        command("", "", "?", "-F", "MSGS", flags="H"),
    ],
}

FILES = {
    "header": header(
        "^5File Section ^4- ^3%FB", "^4[^3%F#^4] ^5Files ^4(^3%FK^4k free)^1: ", help_file="FILES",
        fallback="MAIN", colours=(4, 3, 7), flags="D"),
    "commands": [
        command(item("L", "ist files"), "List", "L", "FL"),
        command(item("S", "earch for a file"), "Search", "S", "FS"),
        command(item("B", "rowse new files"), "Browse", "B", "FB"),
        command(item("F", "ind by description"), "Find", "F", "FF"),
        command(item("D", "ownload"), "Download", "D", "FD"),
        command(item("A", "rchive menu"), "Archive", "A", "-^", "ARCHIVE"),
        command(item("N", "ew scan settings"), "New scan", "N", "ON"),
        command(item("O", "ffline list"), "Offline", "O", "OL"),
        command(item("B", "ulletins"), "Bulletins", "!", "OB"),
        command(item("V", "oting booth"), "Voting", "V", "OF"),
        command(item("T", "ime bank"), "Time bank", "T", "OG"),
        command(item("E", "xternal door"), "Door", "E", "OE"),
        command(item("Q", "uit to main"), "Main", "Q", "-^", "MAIN"),
        command("", "", "?", "-F", "FILES", flags="H"),
    ],
}

SYSOP = {
    "header": header(
        "^8SysOp Menu", "^4[^3%TL^4] ^8SysOp^1: ", help_file="SYSOP", acs="s255",
        password="BACKDOOR", colours=(8, 3, 12), flags="P"),
    "commands": [
        command(item("R", "estore a user"), "Restore", "R", "*R"),
        command(item("Z", "ap history"), "History", "Z", "*Z"),
        command(item("N", "ode list"), "Nodes", "N", "*N"),
        command(item("B", "ase editor"), "Bases", "B", "*B"),
        command(item("L", "og viewer"), "Logs", "L", "*L"),
        command(item("P", "rotocol editor"), "Protocols", "P", "*P"),
        command(item("C", "onfiguration"), "Config", "C", "*C"),
        command(item("3", " menu editor"), "Menus", "3", "*3"),
        command(item("4", " file base editor"), "File bases", "4", "*4"),
        command(item("5", " message base editor"), "Msg bases", "5", "*5"),
        command(item("6", " user editor"), "Users", "6", "*6"),
        command(item("7", " voting editor"), "Voting", "7", "*7"),
        command(item("8", " event editor"), "Events", "8", "*8"),
        command(item("Q", "uit to main"), "Main", "Q", "-^", "MAIN"),
    ],
}

# Name, menu, and what follows the last line: SYSOP.MNU was last saved by a
# DOS editor, which ends a file with character 26.
MENUS = [
    ("MAIN.MNU", MAIN, b""),
    ("MSGS.MNU", MESSAGES, b""),
    ("FILES.MNU", FILES, b""),
    ("SYSOP.MNU", SYSOP, b"\x1a"),
]


def menu_text(menu, tail=b""):
    lines = list(menu["header"])
    for c in menu["commands"]:
        lines += c
    return b"".join(line.encode("cp437") + b"\r\n" for line in lines) + tail


def large_menus(board):
    """MENUS, then generated menus up to board.sizes.menus in all."""
    menus = list(MENUS[:board.sizes.menus])
    every = [c for _, menu, _ in MENUS for c in menu["commands"]]
    for n in range(len(menus) + 1, board.sizes.menus + 1):
        start = board.random.randrange(len(every))
        commands = [every[(start + k) % len(every)] for k in range(12)]
        menu = {"header": header("^5Area menu %d ^4- ^3%%BN" % n, "^4[^3%%TL^4] ^5Area %d^1: " % n,
                                 help_file="AREA%03d" % n, colours=(4, 3, n % 16)),
                "commands": commands + [command("", "", "?", "-F", "AREA%03d" % n, flags="H")]}
        menus.append(("AREA%03d.MNU" % n, menu, b"\x1a" if n % 10 == 0 else b""))
    board.totals["menus"] = len(menus)
    return menus


def build(board):
    menus = MENUS if board.sizes is None else large_menus(board)
    board.renegade_menu_files = [name for name, _, _ in menus]
    for name, menu, tail in menus:
        board.write(board.renegade_menus + name, menu_text(menu, tail))
    # Not a menu: the search for *.MNU passes it by.
    board.write(board.renegade_menus + "MENUS.TXT", b"Menu notes\r\n")
    # A stale menu in the Telegard installation, replaced by the conversion.
    board.write(board.telegard_menus + "MAIN.MNU", b"\x00" * 1000)
