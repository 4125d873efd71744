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
from typing import Any, Iterable, List, Optional, Tuple, Union

from . import _format, _native, module_path

__all__ = ["convert_archive", "ArchiveSummary"]


@dataclass
class ArchiveSummary:
    """What an archive conversion came to."""
    converted: int = 0
    failed: List[Tuple[str, str]] = field(default_factory=list)  # (input, reason)
    skipped: int = 0  # left out by skip_existing
    bytes: int = 0  # input bytes converted
    outputs: List[str] = field(default_factory=list)


def _convert_one(task: Tuple[str, str, str], to: str, options: dict, module: str,
                 skip_existing: bool) -> Tuple[str, str, bool, bool, str, int]:
    """Runs on a worker: (input, output, ok, skipped, reason, bytes)."""
    input_, output, refusal = task
    if refusal:
        return input_, output, False, False, refusal, 0
    # With skip_existing the conversion leaves out an input whose output is
    # a regular file at least as new, as fftconv --skip-existing does.
    ok, reason, size, skipped = _native.convert_to_file(
        module, input_, output, to, options["codepage"], options["line_ends"],
        options["plain"], options["force"], skip_existing)
    return input_, output, ok, skipped, reason, size


def convert_archive(paths_or_folder: Union[str, os.PathLike, Iterable[Any]],
                    out_dir: Union[str, os.PathLike], to: str = "text", client: Any = None, *,
                    codepage: int = 37, line_ends: str = "space", plain: bool = False,
                    force: bool = False, include: Iterable[str] = ("*.fft",),
                    skip_existing: bool = False, partition_size: int = 16,
                    module: Optional[str] = None) -> ArchiveSummary:
    """Converts every input into out_dir on a Dask scheduler.

    paths_or_folder: a folder (walked as fftconv -r walks it, files matching
    include) or an iterable of paths and folders. Each input is converted on
    a worker into the output fftconv -o out_dir would write for it; a bad
    input is reported in the summary and never stops the others.
    client: a dask.distributed Client (its cluster runs the conversions);
    None runs them on the local threaded scheduler. On a cluster of many
    machines the package must be installed on every worker, and inputs and
    outputs must be on a file system every worker sees at the same paths.
    module: the filter module on the workers (default: the one installed
    with the package there, or $FFTFILTER_MODULE).
    """
    import dask.bag

    to = _format(to)
    include = tuple(include)
    if isinstance(paths_or_folder, (str, os.PathLike)):
        paths_or_folder = [paths_or_folder]
    inputs: List[str] = []
    walked: List[str] = []
    summary = ArchiveSummary()
    for item in paths_or_folder:
        path = os.fspath(item)
        if os.path.isdir(path):
            # As fftconv -r walks: regular files (and links to them) whose
            # names match, in path order, the output folder left out.
            walked.append(path)
            for found, error in _native.walk_folder(path, list(include), os.fspath(out_dir)):
                if error:
                    summary.failed.append((found, error))
                else:
                    inputs.append(found)
        else:
            inputs.append(path)
    if not inputs:
        return summary
    plan = _native.plan_outputs(inputs, os.fspath(out_dir), to, walked)
    options = {"codepage": codepage, "line_ends": line_ends, "plain": bool(plain),
               "force": bool(force)}
    chosen = module_path(module) if module or os.environ.get("FFTFILTER_MODULE") else None
    bag = dask.bag.from_sequence(plan, partition_size=max(1, partition_size))
    results = bag.map(_run_one, to=to, options=options, module=chosen,
                      skip_existing=bool(skip_existing))
    if client is not None:
        rows = client.compute(results).result()
    else:
        rows = results.compute(scheduler="threads")
    for input_, output, ok, skipped, reason, size in rows:
        if skipped:
            summary.skipped += 1
        elif ok:
            summary.converted += 1
            summary.bytes += size
            summary.outputs.append(output)
        else:
            summary.failed.append((input_, reason))
    return summary


def _run_one(task: Tuple[str, str, str], to: str, options: dict, module: Optional[str],
             skip_existing: bool) -> Tuple[str, str, bool, bool, str, int]:
    # The module is found on the worker itself unless one was named.
    return _convert_one(task, to, options, module or module_path(None), skip_existing)
