"""The first stages of a whole run on the sample board, in a real terminal:
CONFIG.TG, NETWORK.DAT and SYSTEM.DAT from the settings, USERS.DAT from the
user list and HISTORY.DAT from the system history, spot-checked against what
the sample board wrote."""

import datetime
import shutil
import struct

from harness import Terminal, answer_setup, finish_pass, make_board, run_tests

CONFIG, NETWORK, SYSTEM, USER, HISTORY = 7076, 1076, 408, 694, 103
RENEGADE_USER, RENEGADE_DAY = 1567, 45
NOW = "1996-03-20 10:00:00"

# The fields of CONFIG.TG the conversion sets (offset, width): every other
# byte must come through as Telegard's own set-up left it.
WRITTEN = [
    (722, 41), (763, 41), (1004, 81), (1085, 21), (1106, 1), (1157, 31), (1188, 1), (1189, 9),
    (1207, 21), (1228, 6), (1334, 2), (1336, 2), (1339, 3), (1343, 1), (1370, 3), (1572, 9),
    (1631, 512), (2143, 256), (2399, 256), (2655, 512), (3167, 256), (3423, 256), (3679, 512),
    (5217, 1), (5219, 4), (5224, 1), (5225, 1), (5227, 1), (5228, 1), (5230, 1), (5231, 1),
    (5275, 9), (5284, 9), (5293, 9), (5302, 2), (5304, 1), (5306, 4), (5377, 1), (5414, 1),
    (5552, 2), (5639, 41), (5680, 41), (5721, 41), (5762, 41), (5803, 41), (5844, 41),
    (5885, 41), (5926, 41), (5967, 41), (6110, 41), (6151, 41), (6192, 41), (6274, 9),
    (6283, 9), (6292, 9), (6301, 9), (6310, 41), (6351, 41), (6433, 2), (6757, 1), (6760, 1),
    (6762, 1), (6764, 1), (6765, 1), (6766, 2), (6768, 2), (6772, 2), (6774, 2), (6785, 41),
    (6826, 41), (6867, 41),
]


def text(data, offset):
    return data[offset + 1:offset + 1 + data[offset]].decode("cp437")


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def i32(data, offset):
    return struct.unpack_from("<i", data, offset)[0]


def records(data, size):
    assert len(data) % size == 0, (len(data), size)
    return [data[i:i + size] for i in range(0, len(data), size)]


def read(board, dos_path):
    with open(board.host(dos_path), "rb") as f:
        return f.read()


def convert(board):
    with Terminal("korva", env={**board.env, "KORVA_NOW": NOW}) as term:
        answer_setup(term, "1")
        code = finish_pass(term, "1")
        screen = term.text()
        assert code == 0, screen
        assert "Runtime error" not in screen, screen
        assert "KORVA - Renegade -> Telegard" in screen  # the banner stays


def check_config(board, original):
    cfg = read(board, "C:\\TG\\CONFIG.TG")
    assert len(cfg) == CONFIG
    written = set()
    for offset, width in WRITTEN:
        written.update(range(offset, offset + width))
    kept = [at for at in range(CONFIG) if at not in written]
    assert [cfg[at] for at in kept] == [original[at] for at in kept]
    assert text(cfg, 2) == board.telegard_data  # the directories stay Telegard's
    settings = board.settings
    assert text(cfg, 1004) == settings["bbs_name"]
    assert text(cfg, 1157) == settings["sysop_name"]
    assert text(cfg, 1085) == settings["phone"]
    assert text(cfg, 722) == "C:\\RG\\TEMP\\"
    assert text(cfg, 5284) == text(cfg, 5293) == "EMAIL"
    assert text(cfg, 6283) == "BBSLIST."                      # 8 of 50 characters
    renegade = bytes(board.renegade)
    assert len(text(renegade, 5997)) > 40 and text(cfg, 5762) == text(renegade, 5997)[:40]
    assert cfg[5414] == 1                                     # the inverted flag
    assert cfg[6765] == 1                                     # the three-way choice
    assert list(cfg[1573:1581]) == [30] * 8
    assert cfg[2143 + 100] == 210 and cfg[2143 + 255] == 144  # low bytes: 400 gives 144
    assert u16(cfg, 1334) == 38400
    assert cfg[1631:2143] == renegade[2307:2819]


def check_network(board):
    net = read(board, "C:\\TG\\DATA\\NETWORK.DAT")
    assert len(net) == NETWORK
    addresses = board.settings["addresses"]
    for k in range(20):
        want = addresses[k] if k < len(addresses) else (0, 0, 0, 0)
        assert struct.unpack_from("<4H", net, 39 * k) == want, k
        assert net[39 * k + 8:39 * k + 39] == bytes(31)
    assert text(net, 780) == board.settings["origin"][:50]
    colour = bytes(board.scheme)[31]
    assert list(net[831:835]) == [colour] * 4
    assert net[835] == 0x3F  # 7, and bits 3, 4 and 5 from the flag bits
    assert text(net, 836) == "C:\\FD\\INBOUND\\"
    assert text(net, 877) == board.renegade_messages
    assert text(net, 959) == "C:\\RG\\NETMAIL\\"
    assert net[1000] == 2 and net[1001:] == bytes(75)


def check_system(board):
    system = records(read(board, "C:\\TG\\DATA\\SYSTEM.DAT"), SYSTEM)
    assert len(system) == 2
    assert system[0] == bytes([2, 14, 3]) + struct.pack("<I", 12345) + bytes(401)
    assert system[1] == board.telegard_system[1]


def check_users(board):
    users = records(read(board, "C:\\TG\\DATA\\USERS.DAT"), USER)
    sources = board.user_records
    assert len(users) == len(sources) - 1  # Renegade's record 0 is its own
    for i, (user, source) in enumerate(zip(users, sources[1:]), start=1):
        name = text(source, 0)
        assert text(user, 0) == name.upper(), i
        month, day, year = (int(part) for part in text(source, 126).split("/"))
        midnight = datetime.datetime(1900 + year if year >= 70 else 2000 + year, month, day)
        assert i32(user, 210) == (midnight - datetime.datetime(1970, 1, 1)).total_seconds()
        assert text(user, 223) == text(user, 242) == "03/20/96"
        assert i32(user, 471) == (0 if source[373] & 0x02 else i)
        assert text(user, 684) == "ENGLISH"
        archiver = source[1542] if 1 <= source[1542] <= 8 else 1
        extension = text(bytes(board.renegade), 902 + 137 * archiver)
        assert text(user, 590) == extension, (i, source[1542])
    sysop = users[0]
    assert text(sysop, 0) == "LARS KORVA" and text(sysop, 37) == "Lars Korva"
    assert sysop[452] == 3 and sysop[453] == 1
    assert u16(users[1], 508) == 0  # 65535 + 1, kept to 16 bits


def check_history(board):
    days = records(read(board, "C:\\TG\\DATA\\HISTORY.DAT"), HISTORY)
    sources = board.history_records
    assert len(days) == len(sources) > 365
    for day, source in zip(days, sources):
        assert text(day, 0) == text(source, 0)
        assert u16(day, 17) == u16(source, 13)
        assert u16(day, 69) == (u16(source, 27) + u16(source, 29)) & 0xFFFF
        assert day[79:87] == source[37:45]
        assert day[87:] == bytes(16)
    assert text(days[0], 0) == "01/01/95"
    assert u16(days[100], 69) == 0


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
