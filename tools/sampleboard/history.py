"""The system history: HISTORY.DAT with one record for every day from the
first of January 1995 to the day before the board was converted, each headed
by its date as Renegade writes it (MM/DD/YY). The records as written are left
in board.history_records for tests to compare with. The large board's
history runs back --history-years years from the same last day.
"""

import datetime

from sampleboard.layouts import History
from sampleboard.records import Record

HISTORY_SIZE = History.SIZE
FIRST_DAY = datetime.date(1995, 1, 1)
LAST_DAY = datetime.date(1996, 3, 19)


def day_record(rnd, day):
    busy = 2 if day.weekday() >= 5 else 1  # weekends see more callers
    r = Record(HISTORY_SIZE)
    r.set(History.DATE, day.strftime("%m/%d/%y"))
    r.raw(9, bytes(rnd.randrange(256) for _ in range(4)))  # not converted
    r.set(History.ACTIVE, rnd.randint(200, 900) * busy)  # minutes online
    r.u16(15, rnd.randrange(65536))                        # not converted
    r.set(History.CALLERS, rnd.randint(10, 60) * busy)
    r.set(History.POSTS, rnd.randint(0, 40))
    r.set(History.EMAIL, rnd.randint(0, 15))
    r.set(History.FEEDBACK, rnd.randint(0, 25))          # feedback and new users
    r.set(History.ERRORS, rnd.randint(0, 5))
    r.set(History.DOWNLOADS, rnd.randint(0, 30))         # downloads, local ...
    r.set(History.NET_DOWNLOADS, rnd.randint(0, 30))     # ... and by the network
    r.set(History.UPLOADS, rnd.randint(0, 10))
    r.set(History.USAGE, rnd.randint(0, 100))            # percent of the day in use
    r.set(History.HANGUPS, rnd.randint(0, 3))
    r.set(History.UPLOADED_K, rnd.randint(0, 20000))
    r.set(History.DOWNLOADED_K, rnd.randint(0, 90000))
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
        records[100].set(History.DOWNLOADS, 65535).set(History.NET_DOWNLOADS, 1)
    board.history_records = [bytes(r) for r in records]
    board.write(board.renegade_data + "HISTORY.DAT", b"".join(board.history_records))
    board.totals["history_days"] = days
