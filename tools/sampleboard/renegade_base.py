"""The Renegade installation's directories and its colour scheme."""

from sampleboard.layouts import Config, Scheme

# A colour scheme of the kind Renegade boards shipped with: 200 PC attributes.
SCHEME_COLOURS = [
    7, 14, 31, 11, 15, 10, 12, 9, 13, 3,   # ^0 to ^9: grey, yellow, white on blue, ...
] + [(7 + i) % 128 for i in range(190)]


def build(board):
    board.renegade_data = "C:\\RG\\DATA\\"
    board.renegade_menus = "C:\\RG\\MENUS\\"
    board.renegade_messages = "C:\\RG\\MSGS\\"
    board.renegade.set(Config.DATA_DIR, board.renegade_data)
    board.renegade.set(Config.MENU_PATH, board.renegade_menus)
    board.renegade.set(Config.MESSAGE_PATH, board.renegade_messages)
    for d in (board.renegade_data, board.renegade_menus, board.renegade_messages):
        board.host(d)
    board.scheme.set(Scheme.NAME, "Renegade Default")
    board.scheme.set(Scheme.COLOURS, bytes(SCHEME_COLOURS))
