"""A few display files of the kind a Renegade board shows, in C:\\RG\\TEXT\\,
for korvamci: an ANSI screen with cursor moves and colours, a text with caret
colour codes and pipe codes, MCI codes with "#nn" suffixes, and a literal
"50% off" that korvamci warns about. korva itself does not read them."""

ESC = "\x1b"

TEXT = "C:\\RG\\TEXT\\"

FILES = {
    # Clear, colours, cursor moves, a saved and restored cursor position.
    "WELCOME.ANS": (
        ESC + "[2J" + ESC + "[1;1H" + ESC + "[1;33;44m Welcome to %BN " + ESC + "[0m\r\n"
        + ESC + "[3;5H" + ESC + "[1;37mYou are caller ^1%CN" + ESC + "[0m\r\n"
        + ESC + "[s" + ESC + "[10;60H" + ESC + "[5;31m*" + ESC + "[u" + ESC + "[0m"
        + "Last on: ^3%LO^0\r\n"
    ),
    # Renegade's caret colour codes beside pipe codes.
    "NEWS.ASC": (
        "|09Board news|07\r\n"
        "^3New file areas ^1every week^0, and |14pipe colours|07 too.\r\n"
        "^5Message bases moved to ^2JAM^0.\r\n"
    ),
    # MCI codes with number suffixes: a field of that width.
    "LASTCALL.MSG": (
        "Name: %BN#20 Calls: %CN#05\r\n"
        "On since %LO#08, today %AB#00\r\n"
    ),
    # Literal text that a "%" makes look like a code.
    "SALE.ASC": (
        "^1Save 50% off^0 a year's membership!\r\n"
    ),
}


def build(board):
    for name, text in FILES.items():
        board.write(TEXT + name, text.encode("cp437"))
