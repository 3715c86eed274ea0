"""The system history: HISTORY.DAT with one record for every day from the
first of January 1995 to the day before the board was converted, each headed
by its date as Renegade writes it (MM/DD/YY). The records as written are left
in board.history_records for tests to compare with. The large board's
history runs back --history-years years from the same last day.
"""

import datetime

from sampleboard.records import Record

HISTORY_SIZE = 45
FIRST_DAY = datetime.date(1995, 1, 1)
LAST_DAY = datetime.date(1996, 3, 19)


def day_record(rnd, day):
    busy = 2 if day.weekday() >= 5 else 1  # weekends see more callers
    r = Record(HISTORY_SIZE)
    r.text(0, 8, day.strftime("%m/%d/%y"))
    r.raw(9, bytes(rnd.randrange(256) for _ in range(4)))  # not converted
    r.u16(13, rnd.randint(200, 900) * busy)                # minutes online
    r.u16(15, rnd.randrange(65536))                        # not converted
    r.u16(17, rnd.randint(10, 60) * busy)                  # calls
    r.u16(19, rnd.randint(0, 40))                          # public posts
    r.u16(21, rnd.randint(0, 15))                          # private mail
    r.u16(23, rnd.randint(0, 25))                          # feedback and new users
    r.u16(25, rnd.randint(0, 5))
    r.u16(27, rnd.randint(0, 30))                          # downloads, local ...
    r.u16(29, rnd.randint(0, 30))                          # ... and by the network
    r.u16(31, rnd.randint(0, 10))                          # uploads
    r.u16(33, rnd.randint(0, 100))                         # percent of the day in use
    r.u16(35, rnd.randint(0, 3))                           # errors
    r.u32(37, rnd.randint(0, 20000))                       # K uploaded
    r.u32(41, rnd.randint(0, 90000))                       # K downloaded
    return r


def build(board):
    rnd = board.random
    first = FIRST_DAY
    if board.sizes is not None:
        first = LAST_DAY.replace(year=LAST_DAY.year - board.sizes.history_years)
        first += datetime.timedelta(1)
    days = (LAST_DAY - first).days + 1
    records = [day_record(rnd, first + datetime.timedelta(n)) for n in range(days)]
    # The day the board's counters ran over: a sum that no longer fits 16 bits.
    if len(records) > 100:
        records[100].u16(27, 65535).u16(29, 1)
    board.history_records = [bytes(r) for r in records]
    board.write(board.renegade_data + "HISTORY.DAT", b"".join(board.history_records))
    board.totals["history_days"] = days
