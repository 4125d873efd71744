"""Converting an archive of documents on a Dask scheduler.

>>> from dask.distributed import Client
>>> from fftfilter.dask import convert_archive
>>> summary = convert_archive("archive/", "out/", to="html", client=Client("sched:8786"))

The outputs are named and written as ``fftconv -o OUT_DIR`` writes them:
named after their inputs below the folder that holds them all, never over
one another nor over an input, each complete or not at all.
"""

from __future__ import annotations

import contextlib
import os
import threading
import warnings
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from typing import Any, Dict, Generic, Iterable, List, Optional, Tuple, TypeVar, Union

from . import CodePage, _codepage, _format, _fspath, _native, module_path

__all__ = ["convert_archive", "ArchiveSummary", "ArchiveRun", "DIED", "SAME_PATHS",
           "PARTITION_BYTES"]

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
    # Tasks run again after a worker was lost running them: by the
    # scheduler (up to its distributed.scheduler.allowed-failures), and
    # each input of a task it gave up on, run alone.
    retried: int = 0


# The reason given for an input whose worker died converting it, as many
# times as the scheduler allows (its distributed.scheduler.allowed-failures).
DIED = "the worker died while converting it"

# Test hook, for the tests only: a worker whose environment names a file
# name in this variable ends its process when it comes to an input of that
# name, as a worker that a document crashes would end.
_TEST_HOOK_EXIT_ON = "FFTFILTER_TEST_HOOK_EXIT_ON"

# (place in the plan, input, output, refusal) and what came of it: (place,
# ok, skipped, reason, bytes, warning). Paths are bytes, as the file system
# has them, and absolute, made so on the client.
Task = Tuple[int, bytes, bytes, str]
Row = Tuple[int, bool, bool, str, int, str]

# Said of an input or an output folder that the client sees and a worker
# does not.
SAME_PATHS = "the client and the workers must see the same paths"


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
                   skip_existing: bool, out_dir: bytes,
                   stop: Optional[threading.Event] = None) -> List[Row]:
    """Runs on a worker: the rows of a partition's inputs, in order, up to
    the first that stop (set when the local run is interrupted) finds set."""
    # The client made the output folder: a worker that does not see it
    # would write the outputs to a folder of its own, which nobody reads.
    if not os.path.isdir(out_dir):
        reason = "the output folder '%s' is not there on this worker: %s" % (
            os.fsdecode(out_dir), SAME_PATHS)
        return [(task[0], False, False, reason, 0, "") for task in tasks]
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
        if not ok and not task[3] and not os.path.lexists(task[1]):
            # The client found it: this worker sees another file system.
            reason = "%s (%s)" % (reason, SAME_PATHS)
        rows.append((task[0], ok, skipped, reason, size, warning))
    return rows


def _reason(error: BaseException) -> str:
    return "%s: %s" % (type(error).__name__, error)


def convert_archive(paths_or_folder: Any, out_dir: Any, to: str = "text", client: Any = None, *,
                    codepage: CodePage = "auto", line_ends: str = "auto", plain: bool = False,
                    force: bool = False, include: Iterable[str] = ("*.fft",),
                    skip_existing: bool = False, partition_size: Optional[int] = None,
                    module: Optional[str] = None, progress: bool = False,
                    compute: bool = True) -> Any:
    """Converts every input into out_dir on a Dask scheduler.

    paths_or_folder: a folder (walked as fftconv -r walks it, files matching
    include) or an iterable of paths and folders, each str, bytes or
    os.PathLike; a relative path is taken from the calling process's
    working folder, as are out_dir and module. Each input is converted on a
    worker into the output fftconv -o out_dir would write for it; a bad
    input is reported in the summary and never stops the others, nor does
    a worker that dies converting one: once the scheduler gives up on it,
    the input is reported failed (DIED) and the rest are converted.
    client: a dask.distributed Client (its cluster runs the conversions);
    None runs them on the local threaded scheduler, where an interrupt
    (KeyboardInterrupt) starts no further conversion and waits for those
    running before it is raised; on a cluster it cancels the tasks not
    done. On a cluster the package must be installed on every worker, at
    the client's version (RuntimeError naming a worker that has another),
    and inputs and outputs must be on a file system every worker sees at
    the same paths: an input or out_dir that a worker does not see fails
    with a reason that says so.
    partition_size: the inputs of one task; None groups them by their
    sizes (PARTITION_BYTES, and at least a few tasks for each thread).
    progress: shows Dask's progress bar while the tasks run.
    compute: False (with a client only) returns an ArchiveRun at once,
    whose futures are running; its result() waits and gives the summary.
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
    if partition_size is not None and partition_size < 1:
        raise ValueError("partition_size must be at least 1, not %r" % (partition_size,))
    if not compute and client is None:
        raise ValueError("compute=False needs a client: its futures run on the client's cluster")
    if isinstance(paths_or_folder, (str, bytes, os.PathLike)):
        paths_or_folder = [paths_or_folder]
    # Every path is checked before the first is looked at. Each is made
    # absolute here: the workers open from working folders of their own.
    items = [(os.path.abspath(_fspath(item)), not isinstance(os.fspath(item), bytes))
             for item in paths_or_folder]
    directory = os.path.abspath(_fspath(out_dir, "output folder"))
    outputs_as_str = not isinstance(os.fspath(out_dir), bytes)
    chosen = (os.path.abspath(_fspath(module_path(module), "module"))
              if module or os.environ.get("FFTFILTER_MODULE") else None)
    globs = [os.fsencode(pattern) for pattern in include]
    if client is not None:
        _check_versions(client)

    archive = ArchiveRun(outputs_as_str)
    summary = archive._summary
    inputs: List[bytes] = []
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
                    archive._as_str.setdefault(found, given_as_str)
        else:
            inputs.append(path)
            archive._as_str.setdefault(path, given_as_str)
    if not inputs:
        return archive._result(3) if compute else archive
    archive._plan = _native.plan_outputs(inputs, directory, to, walked)
    tasks: List[Task] = [(i, input_, output, refusal)
                         for i, (input_, output, refusal) in enumerate(archive._plan)]
    threads = sum(client.nthreads().values()) if client is not None else _usable_cpus()
    partitions = _partitions(tasks, partition_size, threads)
    # Made here, where the inputs were found: a worker that does not see it
    # then knows that it sees another file system.
    os.makedirs(directory, exist_ok=True)
    run = {"to": to, "options": options, "module": chosen, "skip_existing": bool(skip_existing),
           "out_dir": directory}
    if client is None:
        archive._rows = _on_threads(partitions, run, progress)
        return archive._result(3)
    archive._start(client, partitions, run)
    if not compute:
        return archive
    try:
        if progress:
            from distributed import progress as progress_bar
            progress_bar(archive.futures)
        return archive._result(3)
    except BaseException:
        archive.cancel()
        raise


def _usable_cpus() -> int:
    """The CPUs this process may run on (its affinity, which a container
    or taskset narrows), where os.cpu_count() counts the machine's."""
    try:
        return len(os.sched_getaffinity(0)) or 1
    except (AttributeError, OSError):
        return os.cpu_count() or 1


# The input bytes of one task when partition_size is None: a task of
# large documents then takes a fair part of a second, against the few
# milliseconds the scheduler spends on each task (docs/dask.md has the
# figures).
PARTITION_BYTES = 4 << 20
# Tasks for each worker thread at least, so that a slow task is not the
# last one running alone while the others are idle.
TASKS_PER_THREAD = 4


def _partitions(tasks: List[Task], size: Optional[int], threads: int) -> List[List[Task]]:
    """The tasks in runs of size inputs, or, with size None, runs of about
    PARTITION_BYTES (less where there would be fewer than TASKS_PER_THREAD
    runs for each thread), in plan order."""
    if size is not None:
        return [tasks[i:i + size] for i in range(0, len(tasks), size)]
    sizes = [_size(task[1]) for task in tasks]
    total = sum(sizes)
    limit = max(1, min(PARTITION_BYTES, total // max(1, threads * TASKS_PER_THREAD)))
    partitions: List[List[Task]] = []
    held = 0
    for task, size_of in zip(tasks, sizes):
        if not partitions or held >= limit:
            partitions.append([])
            held = 0
        partitions[-1].append(task)
        held += size_of
    return partitions


def _size(path: bytes) -> int:
    try:
        return os.stat(path).st_size
    except OSError:  # reported by the worker that opens it
        return 0


def _check_versions(client: Any) -> None:
    """Refuses a cluster where a worker has another version of the package
    than the client, in one line naming the first such worker."""
    from . import __version__ as ours

    versions = client.run(_version)
    for worker, theirs in sorted(versions.items()):
        if theirs != ours:
            raise RuntimeError("worker %s has fftfilter %s, the client %s: install the same "
                               "version on every worker" % (worker, theirs, ours))


def _version() -> str:
    """Runs on a worker: its package's version."""
    import fftfilter

    return fftfilter.__version__


class ArchiveRun(Generic[P]):
    """An archive conversion under way on a cluster (convert_archive with
    compute=False): futures, a partition's inputs each, whose results
    result() gathers into the summary. result() also runs again, one at a
    time, the inputs of a task that failed (a worker lost each time it ran
    it), and may be called once only."""

    def __init__(self, outputs_as_str: bool) -> None:
        self._summary: ArchiveSummary = ArchiveSummary()
        self._outputs_as_str = outputs_as_str
        self._as_str: Dict[bytes, bool] = {}  # each input: whether reported as str
        self._plan: List[Tuple[bytes, bytes, str]] = []
        self._rows: List[Row] = []
        self._client: Any = None
        self._run: dict = {}
        self._tasks_of: Dict[Any, List[Task]] = {}
        self._running: List[Any] = []
        self.futures: List[Any] = []

    def _start(self, client: Any, partitions: List[List[Task]], run: dict) -> None:
        self._client, self._run = client, run
        self.futures = client.map(_run_partition, partitions, pure=False, **run)
        self._tasks_of = {future.key: tasks for future, tasks in zip(self.futures, partitions)}
        self._running = list(self.futures)

    def cancel(self) -> None:
        """Cancels the tasks not done."""
        if self._client is not None:
            self._client.cancel(self._running)

    def result(self) -> "ArchiveSummary[P]":
        """Waits for every task; the summary. Warnings are raised here."""
        return self._result(3)

    def _result(self, stacklevel: int) -> "ArchiveSummary[P]":
        if self._client is not None:
            self._rows = self._gather()
        summary = self._summary
        for place, ok, skipped, reason, count, warning in sorted(self._rows):
            input_, output = self._plan[place][0], self._plan[place][1]
            if warning:
                warnings.warn(warning, UserWarning, stacklevel=stacklevel)
            if skipped:
                summary.skipped += 1
            elif ok:
                summary.converted += 1
                summary.bytes += count
                summary.outputs.append(os.fsdecode(output) if self._outputs_as_str else output)
            else:
                summary.failed.append((os.fsdecode(input_) if self._as_str[input_] else input_,
                                       reason))
        return summary

    def _gather(self) -> List[Row]:
        """The rows of every input: each partition's, and the inputs of a
        partition that failed (a worker that died running it, most likely
        for one of its inputs) again one at a time, so that one input that
        ends its worker takes no other with it."""
        from distributed import KilledWorker, wait

        client, run = self._client, self._run
        rows: List[Row] = []
        again: List[Task] = []
        wait(self.futures)
        # The scheduler still holds the tasks and how many times each was
        # on a worker that it lost (running it or holding it to run): a task
        # that finished ran again after each, one it gave up on after each
        # but the last.
        lost = client.run_on_scheduler(_workers_lost,
                                       keys=[future.key for future in self.futures])
        for future, times in zip(self.futures, lost):
            self._summary.retried += times > (0 if future.status == "finished" else 1)
            if future.status == "finished":
                rows.extend(future.result())
            else:
                again.extend(self._tasks_of[future.key])
        for task in sorted(again):
            single = client.submit(_run_partition, [task], pure=False, **run)
            self._running = [single]
            try:
                rows.extend(single.result())
            except KilledWorker:
                rows.append((task[0], False, False, DIED, 0, ""))
            except Exception as error:  # the task's failure is this input's
                rows.append((task[0], False, False, _reason(error), 0, ""))
            self._summary.retried += 1
        self._running = []
        return rows


def _workers_lost(keys: List[Any], dask_scheduler: Any = None) -> List[int]:
    """Runs on the scheduler: for each task, the workers lost while it was
    on them."""
    tasks = dask_scheduler.tasks
    return [getattr(tasks[key], "suspicious", 0) if key in tasks else 0 for key in keys]


def _on_threads(partitions: List[List[Task]], run: dict, progress: bool) -> List[Row]:
    """The rows of every input, converted on the local threaded scheduler
    with a pool of this call's own, under Dask's progress bar if progress.
    Interrupted, it starts no further input and waits for those being
    converted before the interrupt goes on."""
    import dask.bag
    from dask.diagnostics import ProgressBar

    stop = threading.Event()
    finished = threading.Event()
    outcome: Dict[str, Any] = {}

    # The scheduler runs on a thread of its own, so that an interrupt, which
    # Python raises in the main thread, never lands in the scheduler's own
    # bookkeeping (a thread of the pool half started, and never joined).
    def compute() -> None:
        pool = ThreadPoolExecutor(_usable_cpus())
        try:
            bag = dask.bag.from_sequence(partitions, npartitions=max(1, len(partitions)))
            with ProgressBar() if progress else contextlib.nullcontext():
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
