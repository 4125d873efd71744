"""The package over a process's life: an interpreter that exits while a
daemon thread converts, and children of fork made while it converts."""

import os
import subprocess
import sys
import threading
import time

import pytest

import fftfilter
from conftest import ROOT

SAMPLE = ROOT / "samples" / "sample.fft"

# A daemon thread converting over and over while the interpreter exits: the
# module, code pages and writers it is using must outlive the exit.
EXITING_WHILE_CONVERTING = """
import sys, threading, time
import fftfilter
source, to = sys.argv[1], sys.argv[2]
started = threading.Event()
def convert():
    started.set()
    while True:
        fftfilter.convert(source, to)
threading.Thread(target=convert, daemon=True).start()
started.wait()
time.sleep(0.05)
"""


@pytest.fixture(scope="module")
def letters(tmp_path_factory):
    """A generated document of 6 MiB: long enough for a conversion to be in
    flight when the interpreter exits, and for text to be decoded on a
    thread of its own."""
    sys.path.insert(0, str(ROOT / "bench"))
    import documents  # the benchmarks' seeded generator
    path = tmp_path_factory.mktemp("exit") / "letters.fft"
    path.write_bytes(documents.document(documents.Random(7), 256 << 10) * 24)
    return path


@pytest.mark.parametrize("to", ["text", "docx", "json"])
def test_exiting_while_a_daemon_thread_converts_is_clean(letters, to):
    runs = [subprocess.Popen([sys.executable, "-c", EXITING_WHILE_CONVERTING, str(letters), to],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for _ in range(20)]
    outcomes = [(run.wait(timeout=60), run.communicate()[1]) for run in runs]
    assert outcomes == [(0, b"")] * len(runs)


def _forked(child_call, timeout=20):
    """The status and what child_call() wrote, run in a forked child that
    may hang: killed after timeout seconds."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        status = 1
        try:
            os.close(read_end)
            with os.fdopen(write_end, "w") as out:
                out.write(child_call())
            status = 0
        finally:
            os._exit(status)
    os.close(write_end)
    deadline = time.monotonic() + timeout
    while True:
        done, status = os.waitpid(child, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(child, 9)
            os.waitpid(child, 0)
            pytest.fail("the child hung")
        time.sleep(0.01)
    with os.fdopen(read_end) as result:
        return os.waitstatus_to_exitcode(status), result.read()


def _outcome(call):
    try:
        call()
    except Exception as error:  # noqa: BLE001 - the outcome is what is tested
        return "%s: %s" % (type(error).__name__, error)
    return "finished"


@pytest.mark.parametrize("read_first", [True, False])
def test_an_events_iterator_made_before_a_fork_fails_at_once_in_the_child(tmp_path, read_first):
    # 16 MiB of letters: a trace far longer than the queue, so the parent's
    # producer is waiting for room when the fork comes.
    big = tmp_path / "big.fft"
    big.write_bytes(b"\xC1" * (16 << 20))
    stream = fftfilter.events(big)
    if read_first:
        next(stream)

    def in_child():
        # Used, then closed, then dropped and collected: none may wait for
        # the producer, which the child does not have.
        first = _outcome(lambda: list(stream))
        second = _outcome(lambda: next(stream))
        fresh = next(fftfilter.events(SAMPLE)).name
        return "\n".join([first, second, fresh])

    status, written = _forked(in_child)
    assert status == 0
    first, second, fresh = written.split("\n")
    assert first.startswith("RuntimeError: ") and "fork" in first, first
    assert second == "StopIteration: ", second  # the generator was closed by the error
    assert fresh == "user"  # a new iterator in the child works
    # The parent's iterator goes on as before.
    assert [next(stream) for _ in range(1000)][-1].line == "char 0xC1"
    stream.close()



def test_a_child_forked_while_threads_convert_converts(tmp_path):
    # Four threads converting while the main one forks 200 times: a child
    # that got a lock a converting thread held at the fork (the one around
    # a session's start) waited for ever for a thread it does not have.
    stop = threading.Event()

    def convert():
        while not stop.is_set():
            fftfilter.convert(SAMPLE, "text", line_ends="join")
            fftfilter.convert(SAMPLE, "json")

    threads = [threading.Thread(target=convert) for _ in range(4)]
    for thread in threads:
        thread.start()
    try:
        for _ in range(200):
            status, written = _forked(lambda: fftfilter.convert(SAMPLE, "text")[:15], timeout=10)
            assert (status, written) == (0, "Sample Document")
    finally:
        stop.set()
        for thread in threads:
            thread.join()


# Converts a document to text in a process held to the CPUs given, while a
# watcher counts the process's threads; prints how many more than the
# watcher, the main thread and the converting one it saw at most, and the
# result. The conversion runs on a thread of its own: on the main thread a
# large one would run on one more, which waits for Ctrl-C meanwhile.
CONVERTING_ON_CPUS = """
import os, sys, threading
import fftfilter
os.sched_setaffinity(0, {int(cpu) for cpu in sys.argv[2].split(",")})
done = threading.Event()
seen = []
def watch():
    while not done.is_set():
        seen.append(len(os.listdir("/proc/self/task")))
watcher = threading.Thread(target=watch)
watcher.start()
before = len(os.listdir("/proc/self/task"))
result = []
converting = threading.Thread(target=lambda: result.append(fftfilter.convert(sys.argv[1])))
converting.start()
converting.join()
done.set()
watcher.join()
sys.stdout.write("%d\\n" % (max(seen) - before - 1))
sys.stdout.write(result[0])
"""


@pytest.mark.parametrize("cpus", [1, 2])
def test_text_is_decoded_on_a_second_thread_only_where_two_cpus_may_run(letters, fftconv, cpus):
    usable = sorted(os.sched_getaffinity(0))
    if len(usable) < cpus:
        pytest.skip("the process may run on %d CPU(s) only" % len(usable))
    run = subprocess.run([sys.executable, "-c", CONVERTING_ON_CPUS, str(letters),
                          ",".join(str(cpu) for cpu in usable[:cpus])],
                         stdout=subprocess.PIPE, check=True, timeout=60)
    more, text = run.stdout.split(b"\n", 1)
    assert int(more) == cpus - 1
    assert text == fftconv(letters)
