"""scripts/benchmark's measurements, on a small board with the korva of
./build: what it reads from korva's report, the runs it compares (the first,
the --no-backup rerun over it, --unsafe-io), the page-cache writer it holds
the message stage against, and the verdicts of its goals."""

import importlib.machinery
import importlib.util
import os
import shutil
import tempfile

from harness import SOURCE, program, run_tests

SMALL_BOARD = ["--large", "--users", "50", "--file-areas", "2", "--files-per-area", "20",
               "--message-areas", "3", "--messages-per-area", "60", "--long-every", "20",
               "--menus", "3", "--history-years", "1"]


def load_benchmark():
    path = os.path.join(SOURCE, "scripts", "benchmark")
    loader = importlib.machinery.SourceFileLoader("benchmark", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("benchmark", loader))
    loader.exec_module(module)
    # A test installs nothing: without GNU time the peak is not measured.
    module.apt_install = lambda package: None
    return module


BENCH = load_benchmark()


def small_board():
    work = tempfile.mkdtemp(prefix="korva-bench-test-")
    board = os.path.join(work, "board")
    return work, board, BENCH.generate(board, SMALL_BOARD)


def base_bytes(board, fmt):
    total = 0
    for root, _, files in os.walk(os.path.join(board, "C", "TG")):
        total += sum(os.path.getsize(os.path.join(root, name)) for name in files
                     if name.upper().endswith(BENCH.BASE_FILES[fmt]))
    return total


def test_each_run_it_compares_is_read_from_the_report():
    work, board, env = small_board()
    try:
        sizes = BENCH.board_sizes(board)
        # JAM keeps the deleted messages (marked so); Squish leaves them out.
        written = dict(jam=int(sizes["messages"]),
                       squish=int(sizes["messages"]) - int(sizes["deleted_messages"]))
        for fmt, _ in BENCH.FORMATS:
            first = BENCH.convert(program("korva"), board, env, fmt)
            rerun = BENCH.convert(program("korva"), board, env, fmt, fresh=False)
            unsafe = BENCH.convert(program("korva"), board, env, fmt, unsafe_io=True)
            for run in (first, rerun, unsafe):
                assert {"set-up", "users", "message areas", "read-back",
                        "commit"} <= set(run["stages"]), run["stages"]
                assert run["messages"] == written[fmt], (fmt, run["messages"], written[fmt])
                assert 0 <= run["unaccounted"] < 1, run
                # Every phase of the run is read, and they hold each stage.
                assert {"options", "stages", "read-back", "commit",
                        BENCH.REST_PHASE} <= set(run["phases"]), run["phases"]
                assert run["phases"]["stages"] >= run["stages"]["message areas"], run
                assert run["seconds"] >= sum(run["stages"].values()) - 0.01, run
                if os.access("/usr/bin/time", os.X_OK):
                    assert 1 < run["peak"] < 1000, run["peak"]
            # The durability step is timed in the default run's commit only.
            assert first["durable"] is not None and rerun["durable"] is not None
            assert unsafe["durable"] is None, unsafe
    finally:
        shutil.rmtree(work)


def test_the_page_cache_writer_writes_the_sizes_of_the_bases():
    work, board, env = small_board()
    built = tempfile.mkdtemp(prefix="korva-bench-build-")
    try:
        BENCH.BUILD = built
        writer = BENCH.build_writer()
        for fmt, _ in BENCH.FORMATS:
            BENCH.convert(program("korva"), board, env, fmt)
            written, seconds = BENCH.page_cache_writer(writer, board, fmt)
            assert written == base_bytes(board, fmt) > 0, (fmt, written)
            assert seconds > 0
            assert not os.path.exists(os.path.join(board, "pagecache-writer"))
    finally:
        shutil.rmtree(work)
        shutil.rmtree(built)


def test_a_goal_is_met_by_its_median_and_printed_so():
    # (values, limit, at_least, the measured cell, the verdict)
    cases = [
        ([1.1, 1.3, 1.15], 1.2, False, "1.15 (1.10 to 1.30)", "met"),
        ([1.204, 1.21, 1.19], 1.2, False, "1.204 (1.190 to 1.210)", "NOT met"),
        ([1.2], 1.2, False, "1.20", "met"),
        ([0.49, 0.7, 0.3], 0.5, True, "0.49 (0.30 to 0.70)", "NOT met"),
        ([0.5, 0.6], 0.5, True, "0.55 (0.50 to 0.60)", "met"),
        ([], 8.0, False, "unknown", "NOT met"),
    ]
    for values, limit, at_least, cell, verdict in cases:
        row = BENCH.Goal("figure", values, "%.2f", limit, at_least).row()
        assert row.split(" | ")[1] == cell and row.endswith("| %s |" % verdict), row



def test_the_menu_cards_cost_is_read_from_the_run_that_writes_it():
    """The preview measurement runs korva with its safety folder (where the
    card is written), reads the preview stage from the report and times
    korvamci --html over its display files."""
    work = tempfile.mkdtemp(prefix="korva-bench-test-")
    try:
        ctx = BENCH.Context(program("korva"), None, work, 1, False, [])
        lines, goals = BENCH.measure_preview(ctx)
        assert [len(goal.values) for goal in goals] == [1, 1], lines
        share, page = goals[0].values[0], goals[1].values[0]
        assert 0 < share < 100 and page > 0, lines
        assert any("it adds %.1f%% to the rest of the run" % share in line for line in lines), lines
    finally:
        shutil.rmtree(work, ignore_errors=True)

if __name__ == "__main__":
    run_tests(globals())
