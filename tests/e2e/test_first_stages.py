"""The first stages of a whole run on the sample board, in a real terminal:
CONFIG.TG, NETWORK.DAT and SYSTEM.DAT from the settings, USERS.DAT from the
user list and HISTORY.DAT from the system history, spot-checked against what
the sample board wrote."""

import datetime
import os
import shutil
import sys

from harness import SOURCE, Terminal, answer_setup, finish_pass, make_board, run_tests

sys.path.insert(0, os.path.join(SOURCE, "tools"))
from sampleboard import layouts as rg  # noqa: E402
from sampleboard import telegard_layouts as tg  # noqa: E402
from sampleboard.layouts import fields, get  # noqa: E402
from sampleboard.records import Record  # noqa: E402

NOW = "1996-03-20 10:00:00"


def records(data, size):
    assert len(data) % size == 0, (len(data), size)
    return [data[i:i + size] for i in range(0, len(data), size)]


def read(board, dos_path):
    with open(board.host(dos_path), "rb") as f:
        return f.read()


def convert(board):
    with Terminal("korva", env={**board.env, "KORVA_NOW": NOW}) as term:
        answer_setup(term, "\r")  # the version EXTENDED.DAT fits
        code = finish_pass(term, "1")
        screen = term.text()
        assert code == 0, screen
        assert "Runtime error" not in screen, screen
        assert "KORVA - Renegade -> Telegard" in screen  # the banner stays


def check_config(board, original):
    cfg = read(board, "C:\\TG\\CONFIG.TG")
    assert len(cfg) == tg.Config.SIZE
    # Every byte outside the fields the conversion sets must come through as
    # Telegard's own set-up left it.
    written = set()
    for field in fields(tg.Config):
        if field not in tg.Config.NOT_SET:
            written.update(range(field.offset, field.offset + field.size))
    kept = [at for at in range(tg.Config.SIZE) if at not in written]
    assert [cfg[at] for at in kept] == [original[at] for at in kept]
    assert get(cfg, tg.Config.DATA_DIR) == board.telegard_data  # the directories stay Telegard's
    settings = board.settings
    assert get(cfg, tg.Config.BBS_NAME) == settings["bbs_name"]
    assert get(cfg, tg.Config.SYSOP_NAME) == settings["sysop_name"]
    assert get(cfg, tg.Config.BBS_PHONE) == settings["phone"]
    assert get(cfg, tg.Config.TEMP_PATH) == "C:\\RG\\TEMP\\"
    assert get(cfg, tg.Config.EMAIL_BASE) == get(cfg, tg.Config.NETMAIL_BASE) == "EMAIL"
    assert get(cfg, tg.Config.BBS_LIST_TEXT) == "BBSLIST."    # 8 of 50 characters
    renegade = bytes(board.renegade)
    upload_path = get(renegade, rg.Config.UPLOAD_PATH)
    assert len(upload_path) > 40 and get(cfg, tg.Config.UPLOAD_PATH) == upload_path[:40]
    assert get(cfg, tg.Config.LOCAL_LOGON_FREE) == 1          # the inverted flag
    assert get(cfg, tg.Config.NEW_USER_MODE) == 1             # the three-way choice
    assert list(get(cfg, tg.Config.NODE_CHAT)) == [30] * 8
    minutes = get(cfg, tg.Config.TIME_ALLOWED)
    assert minutes[100] == 210 and minutes[255] == 144        # low bytes: 400 gives 144
    assert get(cfg, tg.Config.MAX_BAUD) == 38400
    assert get(cfg, tg.Config.DOWNLOAD_RATIO) == get(renegade, rg.Config.DOWNLOAD_RATIO)


def check_network(board):
    net = read(board, "C:\\TG\\DATA\\NETWORK.DAT")
    assert len(net) == tg.Network.SIZE
    addresses = board.settings["addresses"]
    entry = tg.NetworkAddress
    for k in range(20):
        want = addresses[k] if k < len(addresses) else (0, 0, 0, 0)
        at = tg.Network.address(k)
        assert tuple(get(net, f, at) for f in (entry.ZONE, entry.NET, entry.NODE,
                                                entry.POINT)) == want, k
        assert get(net, entry.RESERVED, at) == bytes(31)
    assert get(net, tg.Network.ORIGIN) == board.settings["origin"][:50]
    colour = get(bytes(board.scheme), rg.Scheme.COLOURS)[0]
    assert list(get(net, tg.Network.COLOURS)) == [colour] * 4
    assert get(net, tg.Network.NETWORK_FLAGS) == 0x3F  # 7, and bits 3, 4 and 5 from the flag bits
    assert get(net, tg.Network.INBOUND_PATH) == "C:\\FD\\INBOUND\\"
    assert get(net, tg.Network.MESSAGE_PATH) == board.renegade_messages
    assert get(net, tg.Network.NETMAIL_PATH) == "C:\\RG\\NETMAIL\\"
    assert get(net, tg.Network.NETMAIL_KIND) == 2
    assert get(net, tg.Network.RESERVED) == bytes(75)


def check_system(board):
    system = records(read(board, "C:\\TG\\DATA\\SYSTEM.DAT"), tg.System.SIZE)
    assert len(system) == 2
    want = Record(tg.System.SIZE).set(tg.System.KIND, 2).set(tg.System.VERSION, 14)
    want.set(tg.System.REVISION, 3).set(tg.System.CALLS, 12345)
    assert system[0] == bytes(want)  # and the counters zero
    assert system[1] == board.telegard_system[1]


def check_users(board):
    users = records(read(board, "C:\\TG\\DATA\\USERS.DAT"), tg.User.SIZE)
    sources = board.user_records
    assert len(users) == len(sources) - 1  # Renegade's record 0 is its own
    for i, (user, source) in enumerate(zip(users, sources[1:]), start=1):
        name = get(source, rg.User.NAME)
        assert get(user, tg.User.NAME) == name.upper(), i
        month, day, year = (int(part) for part in get(source, rg.User.LAST_ON).split("/"))
        midnight = datetime.datetime(1900 + year if year >= 70 else 2000 + year, month, day)
        assert get(user, tg.User.LAST_ON_TIME) == (
            midnight - datetime.datetime(1970, 1, 1)).total_seconds()
        assert get(user, tg.User.LAST_UPDATE) == get(user, tg.User.PASSWORD_CHANGED) == "03/20/96"
        own = get(source, rg.User.ACCOUNT_FLAGS) & 0x02
        assert get(user, tg.User.RECORD_NUMBER) == (0 if own else i)
        assert get(user, tg.User.LANGUAGE) == "ENGLISH"
        number = get(source, rg.User.ARCHIVER)
        archiver = number if 1 <= number <= 8 else 1
        extension = get(bytes(board.renegade), rg.Config.archiver_extension(archiver))
        assert get(user, tg.User.ARCHIVER_EXTENSION) == extension, (i, number)
    sysop = users[0]
    assert get(sysop, tg.User.NAME) == "LARS KORVA"
    assert get(sysop, tg.User.REAL_NAME) == "Lars Korva"
    assert get(sysop, tg.User.ACCESS_LEVEL) == 3 and get(sysop, tg.User.STAFF) == 1
    assert get(users[1], tg.User.POSTS) == 0  # 65535 + 1, kept to 16 bits


def check_history(board):
    days = records(read(board, "C:\\TG\\DATA\\HISTORY.DAT"), tg.History.SIZE)
    sources = board.history_records
    assert len(days) == len(sources) > 365
    for day, source in zip(days, sources):
        assert get(day, tg.History.DATE) == get(source, rg.History.DATE)
        assert get(day, tg.History.ACTIVE) == get(source, rg.History.ACTIVE)
        assert get(day, tg.History.DOWNLOADS) == (get(source, rg.History.DOWNLOADS) +
                                                  get(source, rg.History.NET_DOWNLOADS)) & 0xFFFF
        assert get(day, tg.History.UPLOADED_K) == get(source, rg.History.UPLOADED_K)
        assert get(day, tg.History.DOWNLOADED_K) == get(source, rg.History.DOWNLOADED_K)
        assert get(day, tg.History.RESERVED) == bytes(16)
    assert get(days[0], tg.History.DATE) == "01/01/95"
    assert get(days[100], tg.History.DOWNLOADS) == 0


def test_first_stages_of_a_whole_run():
    board = make_board()
    try:
        original = read(board, "C:\\TG\\CONFIG.TG")
        convert(board)
        check_config(board, original)
        check_network(board)
        check_system(board)
        check_users(board)
        check_history(board)
    finally:
        shutil.rmtree(board.out, ignore_errors=True)


if __name__ == "__main__":
    run_tests(globals())
