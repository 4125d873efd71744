#!/usr/bin/env python3
"""How much faster fftconv converts a batch of small documents with several
worker threads than with one.

The script writes --count small documents (default 2,000; 1 to 8 KiB of
made-up letters and reports each, see documents.py) into a temporary
directory, lists them in a file, and times

    fftconv -q -t FORMAT -o OUTDIR -j N --files-from LIST

(with --stdout, without -o: the outputs follow one another on standard
output, which the script discards) for -j 1 and for each --jobs value
(default 8), --runs times each (default 5), alternating between them so
that a change in the machine's load falls on all alike. Every run writes
into a new OUTDIR; one untimed run first warms the file cache. It prints
the median, minimum and maximum wall time, the median CPU time, and the
ratio median(-j 1) / median(-j N).

The goal is that 8 workers reach at least 90% of what the machine itself
gives 8 processes: after the runs the script measures that ceiling, the
speed-up of 8 independent CPU-bound processes over one, and says whether
this run met the goal. It names the number of cores it had, since fewer
than 8 cannot show it. It is a report, not a
gate: the exit status is 0 whatever the ratio, 1 when a conversion failed,
2 for bad usage or too little disk space.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
import documents  # noqa: E402
import harness  # noqa: E402
from harness import KIB, MIB  # noqa: E402

FORMATS = ("text", "html", "json", "events")
GOAL_WORKERS = 8
GOAL_SHARE = 0.9  # of the machine's own ceiling
MAX_DOC = 8 * KIB


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("format", nargs="?", default="text", metavar="FORMAT",
                        help="output format: text, html, json or events (default: text)")
    parser.add_argument("--jobs", type=int, nargs="+", default=[GOAL_WORKERS], metavar="N",
                        help="worker counts to compare with -j 1 (default: 8)")
    parser.add_argument("--runs", type=int, default=5, help="timed runs of each (default: 5)")
    parser.add_argument("--count", type=int, default=2000,
                        help="documents in the batch (default: 2000)")
    parser.add_argument("--stdout", action="store_true",
                        help="write the outputs one after the other on standard output "
                             "(discarded) instead of into a folder")
    harness.add_common_arguments(parser)
    args = parser.parse_args()
    if args.format not in FORMATS:
        parser.error(f"unknown format {args.format!r}: choose from {', '.join(FORMATS)}")
    if args.runs < 1 or args.count < 1 or any(not 1 <= j <= 64 for j in args.jobs):
        parser.error("--runs and --count must be at least 1, and --jobs 1 to 64")
    args.jobs = [1] + [j for j in dict.fromkeys(args.jobs) if j != 1]
    return args


def write_documents(directory, count, seed):
    """count documents of 1 to 8 KiB; returns the file listing them."""
    rng = documents.Random(seed)
    directory.mkdir()
    paths = []
    for i in range(count):
        path = directory / f"doc{i:05d}.fft"
        path.write_bytes(documents.document(rng, rng.randrange(KIB, MAX_DOC - KIB)))
        paths.append(str(path))
    listing = directory.parent / "inputs.txt"
    listing.write_text("".join(p + "\n" for p in paths))
    return listing


def convert(fftconv, fmt, listing, count, jobs, out=None, prefix=()):
    """One timed batch: into the folder out, or onto standard output (which
    is discarded) when out is None. prefix goes before the fftconv command
    (a program that runs it, such as strace)."""
    argv = [*prefix, str(fftconv), "-q", "-t", fmt, "-j", str(jobs), "--files-from",
            str(listing)]
    if out is not None:
        # A new folder each time, as a batch usually gets: an emptied one
        # would keep the directory blocks of the last run and spare the next
        # one growing them.
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        argv += ["-o", str(out)]
    result = harness.run(argv)
    if result.status != 0:
        print(harness.describe_failure(argv, result), file=sys.stderr)
    elif out is not None and len(os.listdir(out)) != count:
        print(f"-j {jobs} wrote {len(os.listdir(out))} outputs for {count} inputs",
              file=sys.stderr)
        result.status = 1
    return result


def convert_in_processes(fftconv, fmt, listing, count, processes, out=None):
    """The same batch split into `processes` parts, each converted by an
    fftconv of its own with -j 1, all at once (into the one folder out, or
    onto standard output, discarded): what the machine gives this work
    with nothing shared between the workers but the kernel. Returns a
    harness.Run with the wall time from the first start to the last end."""
    paths = listing.read_text().splitlines()
    parts = []
    for i in range(processes):
        part = listing.with_name(f"{listing.stem}.part{i}.txt")
        part.write_text("".join(p + "\n" for p in paths[i::processes]))
        parts.append(part)
    if out is not None:
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
    with tempfile.TemporaryFile() as errors:
        start = time.perf_counter()
        children = [subprocess.Popen(
            [str(fftconv), "-q", "-t", fmt, "-j", "1", "--files-from", str(part)]
            + (["-o", str(out)] if out is not None else []),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=errors)
            for part in parts]
        statuses = [child.wait() for child in children]
        seconds = time.perf_counter() - start
        errors.seek(0)
        message = errors.read().decode(errors="replace")
    for part in parts:
        part.unlink()
    status = next((s for s in statuses if s != 0), 0)
    if status == 0 and out is not None and len(os.listdir(out)) != count:
        message = f"{processes} processes wrote {len(os.listdir(out))} outputs for {count} inputs"
        status = 1
    if status != 0:
        print(f"{processes} fftconv processes over {listing}: {message.strip()}", file=sys.stderr)
    return harness.Run(status, seconds, 0.0, 0, message)


def time_jobs(convert_with, jobs, runs):
    """Runs convert_with(j) runs times for each worker count j, the counts
    in turn, after one untimed run of the first that warms the file cache.
    Returns {j: [harness.Run]}, or None when a conversion failed."""
    if convert_with(jobs[0]).status != 0:
        return None
    results = {j: [] for j in jobs}
    for _ in range(runs):
        for j in jobs:
            result = convert_with(j)
            if result.status != 0:
                return None
            results[j].append(result)
    return results


# A child that only computes, for what the machine itself gives: the speed-up
# of several such children over one bounds what any program can reach here.
BUSY_LOOP = "x = 0\nfor i in range(4_000_000):\n    x += i\n"


def machine_ceiling(workers, runs=3):
    """Median time of one busy child over that of `workers` at once, as a
    speed-up: workers when every core is a whole core, less where cores are
    shared (hyper-threads, a virtual machine's host, other load)."""
    def wall(n):
        start = time.perf_counter()
        children = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP]) for _ in range(n)]
        for child in children:
            child.wait()
        return time.perf_counter() - start
    one = statistics.median(wall(1) for _ in range(runs))
    many = statistics.median(wall(workers) for _ in range(runs))
    return workers * one / many


def main():
    args = parse_args()
    fftconv = harness.fftconv_path(args.fftconv)
    cores = os.cpu_count()
    usable = len(os.sched_getaffinity(0))
    load = os.getloadavg()[0]

    with harness.work_directory(args.dir) as work:
        # The inputs, and outputs up to 11 times their size, as events take.
        harness.require_free_space(work, args.count * MAX_DOC * 12 + 16 * MIB,
                                   f"a batch of {args.count} documents")
        listing = write_documents(work / "docs", args.count, args.seed)
        out = None if args.stdout else work / "out"
        where = "standard output" if args.stdout else "a folder"
        print(f"{args.count} documents in {work}, into {where}; {args.runs} runs each of -j "
              + ", ".join(map(str, args.jobs)), flush=True)
        results = time_jobs(
            lambda j: convert(fftconv, args.format, listing, args.count, j, out),
            args.jobs, args.runs)
        if results is None:
            return 1
    times = {j: [r.seconds for r in runs] for j, runs in results.items()}
    cpu = {j: [r.cpu_seconds for r in runs] for j, runs in results.items()}

    print()
    print(f"fftconv: {fftconv}")
    print(f"cores: os.cpu_count() = {cores}, usable by this process "
          f"(len(os.sched_getaffinity(0))) = {usable}; load average at the start {load:.2f}")
    print(f"format {args.format}, {args.count} documents into {where}, {args.runs} runs each")
    print()
    header = (f"{'jobs':>5}{'median s':>10}{'min s':>8}{'max s':>8}{'CPU s':>8}{'files/s':>9}"
              "  speed-up")
    print(header)
    print("-" * len(header))
    base = statistics.median(times[1])
    for j in args.jobs:
        median = statistics.median(times[j])
        print(f"{j:>5}{median:>10.3f}{min(times[j]):>8.3f}{max(times[j]):>8.3f}"
              f"{statistics.median(cpu[j]):>8.3f}{args.count / median:>9.0f}  {base / median:.2f}x")
    print()
    if GOAL_WORKERS in times:
        ceiling = machine_ceiling(GOAL_WORKERS)
        print(f"the machine's own ceiling: {GOAL_WORKERS} busy processes run {ceiling:.2f}x "
              "the work of one in the same time")
        ratio = base / statistics.median(times[GOAL_WORKERS])
        met = "met" if ratio >= GOAL_SHARE * ceiling else "NOT met"
        print(f"median(-j 1) / median(-j {GOAL_WORKERS}) = {ratio:.2f}, {ratio / ceiling:.0%} of "
              f"the ceiling; goal {GOAL_SHARE:.0%} of it: {met}")
        if usable < GOAL_WORKERS:
            print(f"note: only {usable} cores were usable, fewer than {GOAL_WORKERS}: "
                  "this run cannot show the goal either way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
