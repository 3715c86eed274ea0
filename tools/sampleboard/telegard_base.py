"""A fresh Telegard v3.0 installation, as its own set-up leaves it."""

from sampleboard.records import Record
from sampleboard.telegard_layouts import Config, History, MessageArea


def build(board):
    board.telegard_data = "C:\\TG\\DATA\\"
    board.telegard_menus = "C:\\TG\\MENUS\\"
    board.telegard_messages = "C:\\TG\\MSGS\\"
    board.telegard_file_lists = "C:\\TG\\FILES\\"
    cfg = board.telegard
    # Bytes Telegard's set-up fills that the conversion must carry through.
    for offset in range(cfg.size):
        cfg.u8(offset, (offset * 7 + 3) & 0xFF)
    cfg.set(Config.VERSION, 0x0300)
    cfg.set(Config.DATA_DIR, board.telegard_data)
    cfg.set(Config.MENU_PATH, board.telegard_menus)
    cfg.set(Config.MESSAGE_PATH, board.telegard_messages)
    cfg.set(Config.FILE_LIST_PATH, board.telegard_file_lists)
    for d in (board.telegard_data, board.telegard_menus, board.telegard_messages,
              board.telegard_file_lists):
        board.host(d)
    # An existing HISTORY.DAT (Telegard keeps one from its first day).
    history = Record(History.SIZE)
    history.set(History.DATE, "01/01/95")
    board.write(board.telegard_data + "HISTORY.DAT", bytes(history))
    # The e-mail area as Telegard's set-up makes it: record 0 of MAREAS.DAT.
    email = Record(MessageArea.SIZE)
    email.set(MessageArea.AREA_NAME, "Private Mail")
    email.set(MessageArea.MESSAGE_PATH, board.telegard_messages)
    email.set(MessageArea.BASE_FILE_NAME, "EMAIL")
    # Bytes a template carries: the password's characters behind its length
    # byte (which stays 0), and the two stretches korva never sets.
    email.raw(MessageArea.PASSWORD.offset + 1, bytes(range(1, 9)))
    email.set(MessageArea.AREA_FLAGS, 0x0001)
    email.set(MessageArea.BASE_FORMAT, 1)
    email.set(MessageArea.AREA_KIND, 2)
    email.set(MessageArea.KEPT1, b"\x11\x22\x33\x44")
    email.set(MessageArea.KEPT2, bytes((i * 3) & 0xFF for i in range(41)))
    board.write(board.telegard_data + "MAREAS.DAT", bytes(email))
