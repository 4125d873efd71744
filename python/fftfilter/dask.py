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
from dataclasses import dataclass, field
from typing import Any, Dict, Generic, Iterable, List, Optional, Tuple, TypeVar, Union

from . import _codepage, _format, _fspath, _native, module_path

__all__ = ["convert_archive", "ArchiveSummary"]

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


# (place in the plan, input, output, refusal) and what came of it: (place,
# ok, skipped, reason, bytes). Paths are bytes, as the file system has them.
Task = Tuple[int, bytes, bytes, str]
Row = Tuple[int, bool, bool, str, int]


def _convert_one(task: Task, to: str, options: dict, module: bytes,
                 skip_existing: bool) -> Tuple[bool, bool, str, int]:
    """Runs on a worker: (ok, skipped, reason, bytes)."""
    _, input_, output, refusal = task
    if refusal:
        return False, False, refusal, 0
    # With skip_existing the conversion leaves out an input whose output is
    # a regular file at least as new, as fftconv --skip-existing does.
    ok, reason, size, skipped = _native.convert_to_file(
        module, input_, output, to, options["codepage"], options["line_ends"],
        options["plain"], options["force"], skip_existing)
    return ok, skipped, reason, size


def _run_partition(tasks: List[Task], to: str, options: dict, module: Optional[bytes],
                   skip_existing: bool) -> List[Row]:
    """Runs on a worker: the rows of a partition's inputs, in order."""
    # The module is found on the worker itself unless one was named.
    chosen = module or _fspath(module_path(None), "module")
    return [(task[0], *_convert_one(task, to, options, chosen, skip_existing))
            for task in tasks]


def convert_archive(paths_or_folder: Any, out_dir: Any, to: str = "text", client: Any = None, *,
                    codepage: int = 37, line_ends: str = "space", plain: bool = False,
                    force: bool = False, include: Iterable[str] = ("*.fft",),
                    skip_existing: bool = False, partition_size: int = 16,
                    module: Optional[str] = None) -> ArchiveSummary:
    """Converts every input into out_dir on a Dask scheduler.

    paths_or_folder: a folder (walked as fftconv -r walks it, files matching
    include) or an iterable of paths and folders, each str, bytes or
    os.PathLike. Each input is converted on a worker into the output
    fftconv -o out_dir would write for it; a bad input is reported in the
    summary and never stops the others.
    client: a dask.distributed Client (its cluster runs the conversions);
    None runs them on the local threaded scheduler. On a cluster of many
    machines the package must be installed on every worker, and inputs and
    outputs must be on a file system every worker sees at the same paths.
    module: the filter module on the workers (default: the one installed
    with the package there, or $FFTFILTER_MODULE).

    Raises ValueError for a bad argument (a path with a NUL in it among
    them) before anything is read or written.
    """
    to = _format(to)
    options = {"codepage": _codepage(codepage), "line_ends": line_ends, "plain": bool(plain),
               "force": bool(force)}
    if line_ends not in ("join", "space", "newline"):
        raise ValueError("unknown line_ends %r (join, space or newline)" % (line_ends,))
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
    import dask.bag

    bag = dask.bag.from_sequence(partitions, npartitions=max(1, len(partitions)))
    results = bag.map_partitions(_run_partitions, **run)
    if client is not None:
        rows = client.compute(results).result()
    else:
        rows = results.compute(scheduler="threads")
    for place, ok, skipped, reason, count in sorted(rows):
        input_, output = plan[place][0], plan[place][1]
        if skipped:
            summary.skipped += 1
        elif ok:
            summary.converted += 1
            summary.bytes += count
            summary.outputs.append(os.fsdecode(output) if outputs_as_str else output)
        else:
            summary.failed.append((os.fsdecode(input_) if as_str[input_] else input_, reason))
    return summary


def _run_partitions(partitions: Iterable[List[Task]], **run: Any) -> List[Row]:
    return [row for tasks in partitions for row in _run_partition(tasks, **run)]
