"""The shared parts of the whole-command benchmarks: finding fftconv, a work
directory that is removed afterwards, the free-space check, and one measured
run of a command.

A run is measured with os.wait4, which hands back the resource usage of that
one child, unmixed with earlier children's: its CPU time, and a peak resident
memory that is NOT the child's own. Linux carries the high-water mark of the
process that called exec into the new program's ru_maxrss, so a child of this
script reports at least this script's own peak (about 15 MiB of Python), and
/bin/true reports that much too. A run that watches memory therefore polls
VmHWM in /proc/PID/status, the high-water mark of the program's own address
space, while it runs; ru_maxrss is taken instead only when it is above this
script's peak, since it is then the child's own.
"""

import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DEFAULT_FFTCONV = ROOT / "build" / "bin" / "fftconv"

KIB = 1 << 10
MIB = 1 << 20
GIB = 1 << 30


def refuse(message):
    """Stops the benchmark before it measures anything (exit status 2)."""
    print(f"{Path(sys.argv[0]).name}: {message}", file=sys.stderr)
    raise SystemExit(2)


def fftconv_path(given):
    path = Path(given)
    if not path.is_file() or not os.access(path, os.X_OK):
        refuse(f"no fftconv program at {path}: build it, or give --fftconv PATH")
    return path


def parse_size(value):
    """A byte count, with an optional K, M or G (binary units): "1G", "256M"."""
    match = re.fullmatch(r"\s*(\d+)\s*([KMG]?)i?B?\s*", value, re.IGNORECASE)
    if not match:
        raise argparse.ArgumentTypeError(f"{value!r} is not a size such as 1G, 256M or 65536")
    return int(match.group(1)) * {"": 1, "K": KIB, "M": MIB, "G": GIB}[match.group(2).upper()]


def human(size):
    for unit, scale in (("GiB", GIB), ("MiB", MIB), ("KiB", KIB)):
        if size >= scale:
            return f"{size / scale:.1f} {unit}"
    return f"{size} B"


@contextmanager
def work_directory(parent):
    """A fresh directory under parent (the system's temporary directory when
    None), removed with everything in it at the end, also on an error or an
    interrupt."""
    path = Path(tempfile.mkdtemp(prefix="fftconv-bench-", dir=parent))
    try:
        yield path
    finally:
        shutil.rmtree(path, ignore_errors=True)


def require_free_space(directory, needed, what):
    free = shutil.disk_usage(directory).free
    if free < needed:
        refuse(f"{what} needs {human(needed)} free in {directory}, which has {human(free)}: "
               "free some space, or choose a smaller size or another --dir")


@dataclass
class Run:
    status: int  # the exit status; negative: killed by that signal
    seconds: float  # wall time
    cpu_seconds: float  # user and system time
    peak_rss: int  # bytes; 0 unless the run watched memory
    stderr: str
    # bytes; the most the program's temporary files held at once, 0 unless
    # the run was given a temporary folder
    peak_temporary: int = 0


def own_peak_rss(pid):
    """VmHWM of the process in bytes; 0 once it has exited."""
    try:
        with open(f"/proc/{pid}/status", "rb") as status:
            for line in status:
                if line.startswith(b"VmHWM:"):
                    return int(line.split()[1]) * KIB
    except OSError:
        pass
    return 0


def temporary_bytes(pid, folder):
    """The bytes of the files in folder: those pid has open there, the
    anonymous ones among them (their links read "FOLDER/#123 (deleted)"),
    and any others left there with a name."""
    total = 0
    prefix = str(folder) + "/"
    seen = set()
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        fds = []
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").startswith(prefix):
                st = os.stat(f"/proc/{pid}/fd/{fd}")
                if (st.st_dev, st.st_ino) not in seen:
                    seen.add((st.st_dev, st.st_ino))
                    total += st.st_size
        except OSError:
            pass
    try:
        with os.scandir(folder) as entries:
            for entry in entries:
                st = entry.stat(follow_symlinks=False)
                if (st.st_dev, st.st_ino) not in seen:
                    total += st.st_size
    except OSError:
        pass
    return total


def wait_watching(pid, temporary_folder):
    """Waits for pid, polling its memory high-water mark and the bytes of its
    temporary files (where temporary_folder is given): without a pause for
    the first 0.1 s, so that even a short run is seen, then every 2 ms."""
    peak = temporary = 0
    start = time.perf_counter()
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            return status, usage, peak, temporary
        peak = max(peak, own_peak_rss(pid))
        if temporary_folder is not None:
            temporary = max(temporary, temporary_bytes(pid, temporary_folder))
        if time.perf_counter() - start > 0.1:
            time.sleep(0.002)


def run(argv, watch_memory=False, temporary_folder=None):
    """Runs argv with standard output discarded and measures it; with a
    temporary_folder (made empty for the run), TMPDIR names it and the
    peak bytes of the temporary files there are measured too."""
    carried = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * KIB
    environment = None
    if temporary_folder is not None:
        environment = dict(os.environ, TMPDIR=str(temporary_folder))
    temporary = 0
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        # Popen returns once the program has replaced the forked child.
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=errors, env=environment)
        try:
            if watch_memory or temporary_folder is not None:
                status, usage, peak, temporary = wait_watching(child.pid, temporary_folder)
            else:
                _, status, usage = os.wait4(child.pid, 0)
        except BaseException:
            child.kill()
            child.wait()
            raise
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        errors.seek(0)
        message = errors.read().decode(errors="replace")
    if watch_memory and usage.ru_maxrss * KIB > carried:
        peak = usage.ru_maxrss * KIB  # Linux counts ru_maxrss in KiB
    return Run(child.returncode, seconds, usage.ru_utime + usage.ru_stime,
               peak if watch_memory else 0, message, temporary)


def print_medians(heading, times):
    """Prints heading, the load average, then each name's median of its
    seconds and the runs it came from; returns the medians by name."""
    medians = {name: statistics.median(seconds) for name, seconds in times.items()}
    print(f"{heading}; load average {os.getloadavg()[0]:.2f}")
    width = max(len(name) for name in times)
    for name, median in medians.items():
        runs = ", ".join(f"{s:.3f}" for s in times[name])
        print(f"  {name:{width}}  {median:.3f} s  (runs {runs})")
    return medians


def describe_failure(argv, result):
    command = " ".join(str(a) for a in argv)
    return f"'{command}' exited with {result.status}: {result.stderr.strip() or '(no message)'}"


def add_common_arguments(parser):
    """The options every benchmark takes: --dir, --fftconv and --seed."""
    parser.add_argument("--dir", metavar="DIR", default=None,
                        help="where to put the temporary files (default: the system's "
                             "temporary directory)")
    parser.add_argument("--fftconv", metavar="PATH", default=str(DEFAULT_FFTCONV),
                        help="the fftconv program (default: build/bin/fftconv of this checkout)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the made-up content")
