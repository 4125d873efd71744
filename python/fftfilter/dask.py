"""Converting an archive of documents on a Dask scheduler.

>>> from dask.distributed import Client
>>> from fftfilter.dask import convert_archive
>>> summary = convert_archive("archive/", "out/", to="html", client=Client("sched:8786"))

The outputs are named and written as ``fftconv -o OUT_DIR`` writes them:
named after their inputs below the folder that holds them all, never over
one another nor over an input, each complete or not at all.
"""

from __future__ import annotations

import os
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from typing import Any, Dict, Generic, Iterable, List, Optional, Tuple, TypeVar, Union

from . import CodePage, _codepage, _format, _fspath, _native, module_path

__all__ = ["convert_archive", "ArchiveSummary", "DIED"]

P = TypeVar("P", str, bytes)


@dataclass
class ArchiveSummary(Generic[P]):
    """What an archive conversion came to. Each input is converted, skipped
    or failed. Paths are str where they were given as str (a name that is
    not UTF-8 kept as os.fsdecode keeps it, so os.fsencode gives its bytes
    back), bytes where they were given as bytes: an input as its folder or
    itself was given, an output as out_dir was."""
    converted: int = 0
    failed: List[Tuple[P, str]] = field(default_factory=list)  # (input, reason)
    skipped: int = 0  # left out by skip_existing
    bytes: int = 0  # input bytes converted
    outputs: List[P] = field(default_factory=list)


# The reason given for an input whose worker died converting it, as many
# times as the scheduler allows (its distributed.scheduler.allowed-failures).
DIED = "the worker died while converting it"

# Test hook, for the tests only: a worker whose environment names a file
# name in this variable ends its process when it comes to an input of that
# name, as a worker that a document crashes would end.
_TEST_HOOK_EXIT_ON = "FFTFILTER_TEST_HOOK_EXIT_ON"

# (place in the plan, input, output, refusal) and what came of it: (place,
# ok, skipped, reason, bytes, warning). Paths are bytes, as the file system
# has them.
Task = Tuple[int, bytes, bytes, str]
Row = Tuple[int, bool, bool, str, int, str]


def _convert_one(task: Task, to: str, options: dict, module: bytes,
                 skip_existing: bool) -> Tuple[bool, bool, str, int, str]:
    """Runs on a worker: (ok, skipped, reason, bytes, warning)."""
    _, input_, output, refusal = task
    if refusal:
        return False, False, refusal, 0, ""
    hook = os.environ.get(_TEST_HOOK_EXIT_ON)
    if hook and os.path.basename(input_) == os.fsencode(hook):
        os._exit(70)
    # With skip_existing the conversion leaves out an input whose output is
    # a regular file at least as new, as fftconv --skip-existing does.
    ok, reason, size, skipped, warning = _native.convert_to_file(
        _native.options(module, to, skip_existing=skip_existing, **options), input_, output)
    return ok, skipped, reason, size, warning


def _run_partition(tasks: List[Task], to: str, options: dict, module: Optional[bytes],
                   skip_existing: bool, stop: Optional[threading.Event] = None) -> List[Row]:
    """Runs on a worker: the rows of a partition's inputs, in order, up to
    the first that stop (set when the local run is interrupted) finds set."""
    # The module is found on the worker itself unless one was named.
    chosen = module or _fspath(module_path(None), "module")
    rows: List[Row] = []
    for task in tasks:
        if stop is not None and stop.is_set():
            break
        try:
            ok, skipped, reason, size, warning = _convert_one(task, to, options, chosen,
                                                              skip_existing)
        except Exception as error:  # one input's failure never stops the others
            ok, skipped, reason, size, warning = False, False, _reason(error), 0, ""
        rows.append((task[0], ok, skipped, reason, size, warning))
    return rows


def _reason(error: BaseException) -> str:
    return "%s: %s" % (type(error).__name__, error)


def convert_archive(paths_or_folder: Any, out_dir: Any, to: str = "text", client: Any = None, *,
                    codepage: CodePage = "auto", line_ends: str = "auto", plain: bool = False,
                    force: bool = False, include: Iterable[str] = ("*.fft",),
                    skip_existing: bool = False, partition_size: int = 16,
                    module: Optional[str] = None) -> ArchiveSummary:
    """Converts every input into out_dir on a Dask scheduler.

    paths_or_folder: a folder (walked as fftconv -r walks it, files matching
    include) or an iterable of paths and folders, each str, bytes or
    os.PathLike. Each input is converted on a worker into the output
    fftconv -o out_dir would write for it; a bad input is reported in the
    summary and never stops the others, nor does a worker that dies
    converting one: once the scheduler gives up on it, the input is
    reported failed (DIED) and the rest are converted.
    client: a dask.distributed Client (its cluster runs the conversions);
    None runs them on the local threaded scheduler, where an interrupt
    (KeyboardInterrupt) starts no further conversion and waits for those
    running before it is raised; on a cluster it cancels the tasks not
    done. On a cluster of many machines the package must be installed on
    every worker, and inputs and outputs must be on a file system every
    worker sees at the same paths.
    module: the filter module on the workers (default: the one installed
    with the package there, or $FFTFILTER_MODULE).
    codepage: as for fftfilter.convert(), decided for each input: with
    "auto" each is decoded with the code page it names. An input that
    names one that is not known is converted with 37, and a UserWarning
    naming it and the number is raised here, in the calling process.

    Raises ValueError for a bad argument (a path with a NUL in it among
    them) before anything is read or written.
    """
    to = _format(to)
    options = {"codepage": _codepage(codepage), "line_ends": line_ends, "plain": bool(plain),
               "force": bool(force)}
    if line_ends not in ("auto", "join", "space", "newline"):
        raise ValueError("unknown line_ends %r (auto, join, space or newline)" % (line_ends,))
    if isinstance(paths_or_folder, (str, bytes, os.PathLike)):
        paths_or_folder = [paths_or_folder]
    # Every path is checked before the first is looked at.
    items = [(_fspath(item), not isinstance(os.fspath(item), bytes)) for item in paths_or_folder]
    directory = _fspath(out_dir, "output folder")
    outputs_as_str = not isinstance(os.fspath(out_dir), bytes)
    chosen = (_fspath(module_path(module), "module")
              if module or os.environ.get("FFTFILTER_MODULE") else None)
    globs = [os.fsencode(pattern) for pattern in include]

    summary: ArchiveSummary = ArchiveSummary()
    inputs: List[bytes] = []
    as_str: Dict[bytes, bool] = {}  # each input: whether it is reported as str
    walked: List[bytes] = []
    for path, given_as_str in items:
        if os.path.isdir(path):
            # As fftconv -r walks: regular files (and links to them) whose
            # names match, in path order, the output folder left out.
            walked.append(path)
            for found, error in _native.walk_folder(path, globs, directory):
                if error:
                    summary.failed.append((os.fsdecode(found) if given_as_str else found, error))
                else:
                    inputs.append(found)
                    as_str.setdefault(found, given_as_str)
        else:
            inputs.append(path)
            as_str.setdefault(path, given_as_str)
    if not inputs:
        return summary
    plan = _native.plan_outputs(inputs, directory, to, walked)
    tasks: List[Task] = [(i, input_, output, refusal)
                         for i, (input_, output, refusal) in enumerate(plan)]
    size = max(1, partition_size)
    partitions = [tasks[i:i + size] for i in range(0, len(tasks), size)]
    run = {"to": to, "options": options, "module": chosen, "skip_existing": bool(skip_existing)}
    if client is not None:
        rows = _on_cluster(client, partitions, run)
    else:
        rows = _on_threads(partitions, run)
    for place, ok, skipped, reason, count, warning in sorted(rows):
        input_, output = plan[place][0], plan[place][1]
        if warning:
            warnings.warn(warning, UserWarning, stacklevel=2)
        if skipped:
            summary.skipped += 1
        elif ok:
            summary.converted += 1
            summary.bytes += count
            summary.outputs.append(os.fsdecode(output) if outputs_as_str else output)
        else:
            summary.failed.append((os.fsdecode(input_) if as_str[input_] else input_, reason))
    return summary


def _on_threads(partitions: List[List[Task]], run: dict) -> List[Row]:
    """The rows of every input, converted on the local threaded scheduler
    with a pool of this call's own. Interrupted, it starts no further input
    and waits for those being converted before the interrupt goes on."""
    import dask.bag

    stop = threading.Event()
    finished = threading.Event()
    outcome: Dict[str, Any] = {}

    # The scheduler runs on a thread of its own, so that an interrupt, which
    # Python raises in the main thread, never lands in the scheduler's own
    # bookkeeping (a thread of the pool half started, and never joined).
    def compute() -> None:
        pool = ThreadPoolExecutor(os.cpu_count() or 1)
        try:
            bag = dask.bag.from_sequence(partitions, npartitions=max(1, len(partitions)))
            outcome["rows"] = list(bag.map_partitions(_run_partitions, stop=stop, **run)
                                   .compute(scheduler="threads", pool=pool))
        except BaseException as error:  # raised again in the calling thread
            outcome["error"] = error
        finally:
            pool.shutdown(wait=True)
            finished.set()

    # Waited for on an event: a join that an interrupt breaks would take
    # the thread for ended while it runs.
    scheduler = threading.Thread(target=compute, name="fftfilter-archive")
    try:
        scheduler.start()
        finished.wait()
    except BaseException:
        # Each partition stops before its next input; the inputs being
        # converted are finished, and then the interrupt goes on.
        stop.set()
        if scheduler.ident is not None:
            finished.wait()
        raise
    scheduler.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["rows"]


def _run_partitions(partitions: Iterable[List[Task]], **run: Any) -> List[Row]:
    return [row for tasks in partitions for row in _run_partition(tasks, **run)]


def _on_cluster(client: Any, partitions: List[List[Task]], run: dict) -> List[Row]:
    """The rows of every input, converted on the client's cluster: each
    partition a task, and the inputs of a partition that failed (a worker
    that died running it, most likely for one of its inputs) again one at
    a time, so that one input that ends its worker takes no other with it."""
    from distributed import KilledWorker, as_completed

    rows: List[Row] = []
    futures = client.map(_run_partition, partitions, pure=False, **run)
    tasks_of = {future.key: tasks for future, tasks in zip(futures, partitions)}
    again: List[Task] = []
    running = list(futures)
    try:
        for future in as_completed(futures):
            if future.status == "finished":
                rows.extend(future.result())
            else:
                again.extend(tasks_of[future.key])
        for task in sorted(again):
            single = client.submit(_run_partition, [task], pure=False, **run)
            running = [single]
            try:
                rows.extend(single.result())
            except KilledWorker:
                rows.append((task[0], False, False, DIED, 0, ""))
            except Exception as error:  # the task's failure is this input's
                rows.append((task[0], False, False, _reason(error), 0, ""))
    except BaseException:
        client.cancel(running)
        raise
    return rows
