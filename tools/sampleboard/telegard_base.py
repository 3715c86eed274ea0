"""A fresh Telegard v3.0 installation, as its own set-up leaves it."""

from sampleboard.records import Record

# CONFIG.TG directory fields.
DATA_DIR, MENU_PATH, MESSAGE_PATH, FILE_LIST_PATH = 2, 242, 402, 804


def build(board):
    board.telegard_data = "C:\\TG\\DATA\\"
    board.telegard_menus = "C:\\TG\\MENUS\\"
    board.telegard_messages = "C:\\TG\\MSGS\\"
    board.telegard_file_lists = "C:\\TG\\FILES\\"
    cfg = board.telegard
    # Bytes Telegard's set-up fills that the conversion must carry through.
    for offset in range(cfg.size):
        cfg.u8(offset, (offset * 7 + 3) & 0xFF)
    cfg.u16(0, 0x0300)  # a version word
    cfg.text(DATA_DIR, 79, board.telegard_data)
    cfg.text(MENU_PATH, 79, board.telegard_menus)
    cfg.text(MESSAGE_PATH, 79, board.telegard_messages)
    cfg.text(FILE_LIST_PATH, 79, board.telegard_file_lists)
    for d in (board.telegard_data, board.telegard_menus, board.telegard_messages,
              board.telegard_file_lists):
        board.host(d)
    # An existing HISTORY.DAT (Telegard keeps one from its first day).
    history = Record(103)
    history.text(0, 8, "01/01/95")
    board.write(board.telegard_data + "HISTORY.DAT", bytes(history))
    # The e-mail area as Telegard's set-up makes it: record 0 of MAREAS.DAT.
    email = Record(380)
    email.text(0, 40, "Private Mail")
    email.text(41, 40, board.telegard_messages)
    email.text(82, 8, "EMAIL")
    email.raw(92, bytes(range(1, 9)))        # bytes a template carries
    email.u16(268, 0x0001)
    email.u8(270, 1)
    email.u8(271, 2)
    email.raw(331, b"\x11\x22\x33\x44")
    email.raw(339, bytes((i * 3) & 0xFF for i in range(41)))
    board.write(board.telegard_data + "MAREAS.DAT", bytes(email))
