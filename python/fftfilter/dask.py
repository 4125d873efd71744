"""Converting an archive of documents on a Dask scheduler.

>>> from dask.distributed import Client
>>> from fftfilter.dask import convert_archive
>>> summary = convert_archive("archive/", "out/", to="html", client=Client("sched:8786"))

The outputs are named and written as ``fftconv -o OUT_DIR`` writes them:
named after their inputs below the folder that holds them all, never over
one another nor over an input, each complete or not at all. Inputs and
out_dir may be fsspec URLs ("zip://*.fft::file:///data/a.zip").
"""

from __future__ import annotations

import contextlib
import datetime
import fnmatch
import os
import posixpath
import re
import threading
import uuid
import warnings
from collections import OrderedDict
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field
from typing import (Any, Callable, Dict, Generic, Iterable, List, NamedTuple, Optional, Tuple,
                    TypeVar, Union)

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


class Member(NamedTuple):
    """An input read through fsspec: a file of the file system that the URL
    root opens (an archive's member, or a file of file://, s3://, ...)."""
    root: str  # the URL the worker opens the file system by
    path: str  # the file's path in that file system
    name: str  # its own URL, as the summary and the reasons name it
    size: int
    # Where a tar's member starts in it: the tasks take a tar's members in
    # this order, for a compressed tar cannot be read back.
    offset: int = -1


# (place in the plan, input, output, refusal) and what came of it: (place,
# ok, skipped, reason, bytes, warning). A local input is bytes, as the file
# system has it, and absolute, made so on the client; one read through
# fsspec is a Member. The output is a local path (bytes) or, where out_dir
# is a URL, its path in the output's file system (str).
Task = Tuple[int, Union[bytes, Member], Union[bytes, str], str]
Row = Tuple[int, bool, bool, str, int, str]

# Said of an input or an output folder that the client sees and a worker
# does not.
SAME_PATHS = "the client and the workers must see the same paths"


def _convert_one(task: Task, to: str, options: dict, module: bytes, skip_existing: bool,
                 out_url: Optional[str] = None, run_id: str = ""
                 ) -> Tuple[bool, bool, str, int, str]:
    """Runs on a worker: (ok, skipped, reason, bytes, warning)."""
    _, input_, output, refusal = task
    if refusal:
        return False, False, refusal, 0, ""
    hook = os.environ.get(_TEST_HOOK_EXIT_ON)
    name = os.fsencode(input_.path) if isinstance(input_, Member) else input_
    if hook and os.path.basename(name) == os.fsencode(hook):
        os._exit(70)
    if isinstance(input_, Member) or out_url is not None:
        return _convert_through_fsspec(input_, output, to, options, module, skip_existing,
                                       out_url, run_id)
    # With skip_existing the conversion leaves out an input whose output is
    # a regular file at least as new, as fftconv --skip-existing does.
    ok, reason, size, skipped, warning = _native.convert_to_file(
        _native.options(module, to, skip_existing=skip_existing, **options), input_, output)
    return ok, skipped, reason, size, warning


def _run_partition(tasks: List[Task], to: str, options: dict, module: Optional[bytes],
                   skip_existing: bool, out_dir: Union[bytes, str],
                   stop: Optional[threading.Event] = None, out_url: Optional[str] = None,
                   out_seen: bool = True, run_id: str = "") -> List[Row]:
    """Runs on a worker: the rows of a partition's inputs, in order, up to
    the first that stop (set when the local run is interrupted) finds set.
    out_url names the output's file system where out_dir is a path in it;
    out_seen says whether the client saw out_dir there as a folder."""
    # The client made the output folder: a worker that does not see it
    # would write the outputs to a folder of its own, which nobody reads.
    missing = _output_folder_missing(out_dir, out_url, out_seen, run_id)
    if missing:
        return [(task[0], False, False, missing, 0, "") for task in tasks]
    # The module is found on the worker itself unless one was named.
    chosen = module or _fspath(module_path(None), "module")
    rows: List[Row] = []
    for task in tasks:
        if stop is not None and stop.is_set():
            break
        try:
            ok, skipped, reason, size, warning = _convert_one(task, to, options, chosen,
                                                              skip_existing, out_url, run_id)
        except Exception as error:  # one input's failure never stops the others
            ok, skipped, reason, size, warning = False, False, _reason(error), 0, ""
        local = _local_file(task[1])
        if not ok and not task[3] and local is not None and not os.path.lexists(local):
            # The client found it: this worker sees another file system.
            reason = "%s (%s)" % (reason, SAME_PATHS)
        rows.append((task[0], ok, skipped, reason, size, warning))
    return rows


def _local_file(input_: Union[bytes, Member]) -> Optional[bytes]:
    """The local file an input is read from: itself, or for a member the
    archive that holds it (or the file, read through file://); None where
    it is read from another file system."""
    if isinstance(input_, bytes):
        return input_
    chain = _chain(input_.root)
    protocol, part = chain[-1]
    if protocol not in _LOCAL_PROTOCOLS:
        return None
    # The client made the root's local part "file://" and its absolute path.
    return os.fsencode(input_.path if len(chain) == 1 else part[len("file://"):])


def _output_folder_missing(out_dir: Union[bytes, str], out_url: Optional[str], out_seen: bool,
                           run_id: str) -> str:
    """The reason for every input of a task whose worker does not see the
    output folder the client made; empty where it sees it."""
    if out_url is None:
        if os.path.isdir(out_dir):
            return ""
        shown = os.fsdecode(out_dir)
    else:
        # A store without folders (most object stores) has none to see:
        # the client then saw none either.
        try:
            fs = _file_system(run_id, out_url)[0]
            if not out_seen or fs.isdir(out_dir):
                return ""
            shown = fs.unstrip_protocol(out_dir)
        except Exception as error:  # the file system itself: fsspec or its package
            return "the output folder '%s' cannot be opened on this worker: %s" % (
                out_url, _reason(error))
    return "the output folder '%s' is not there on this worker: %s" % (shown, SAME_PATHS)


def _reason(error: BaseException) -> str:
    return "%s: %s" % (type(error).__name__, error)


# The file systems a worker process has opened, by run and URL, the most
# recently used last: an archive is listed when it is opened (a compressed
# tar read through to its end for it), so each worker opens it once for a
# run, not once for each member. Those of the runs going on are kept, a
# tar for each thread among them.
_OPENED: "OrderedDict[Tuple[str, ...], Tuple[Any, Optional[threading.Lock]]]" = OrderedDict()
_OPENED_LOCK = threading.Lock()
_OPENED_KEPT = 64


def _file_system(run_id: str, url: str) -> Tuple[Any, Optional[threading.Lock]]:
    """Runs on a worker: the file system url opens (its path aside), and
    for an archive the lock its members are read under: fsspec's archives
    read through one file object, which threads would move under each
    other. Each thread has a tar of its own: a compressed one is read on
    from where the last member ended, and back from its start for one
    before, which another thread's members between would make of every
    read."""
    key: Tuple[str, ...] = (run_id, url)
    if _chain(url)[0][0] == "tar":
        key += (str(threading.get_ident()),)
    with _OPENED_LOCK:
        if key in _OPENED:
            _OPENED.move_to_end(key)
            return _OPENED[key]
    import fsspec.archive
    import fsspec.core

    fs = fsspec.core.url_to_fs(url)[0]  # out of the lock: listing an archive takes a while
    lock = threading.Lock() if isinstance(fs, fsspec.archive.AbstractArchiveFileSystem) else None
    with _OPENED_LOCK:
        opened = _OPENED.setdefault(key, (fs, lock))
        _OPENED.move_to_end(key)
        while len(_OPENED) > _OPENED_KEPT:
            _OPENED.popitem(last=False)
    return opened


def _read_member(fs: Any, lock: Optional[threading.Lock], path: str) -> bytes:
    """Runs on a worker: the whole of the file at path."""
    with lock or contextlib.nullcontext():
        tar = getattr(fs, "tar", None) if fs.protocol == "tar" else None
        if tar is not None:
            # The file fsspec opens for a member of a compressed tar closes
            # the archive's own decompressor when it is closed (or
            # collected); tarfile's reader for it leaves that open.
            member = tar.extractfile(path)
            if member is None:
                raise IsADirectoryError("'%s' is not a regular file in the archive" % path)
        else:
            member = fs.open(path, "rb")
        with member:
            return member.read()


def _write_output(fs: Any, path: str, data: bytes) -> None:
    """Runs on a worker: writes data to path through fsspec as the native
    outputs are written, to a temporary name beside it renamed into place
    once complete, so that a failure, or a worker lost meanwhile, leaves
    nothing under its name. A local file is renamed by the system, at
    once; fsspec moves any other, which on most stores is a copy (an
    object store puts the whole copy in place at once)."""
    from fsspec.implementations.local import LocalFileSystem

    folder = fs._parent(path)
    fs.makedirs(folder, exist_ok=True)
    temporary = "%s/.%s.%s.part" % (folder.rstrip("/"), posixpath.basename(path),
                                    uuid.uuid4().hex[:12])
    try:
        with fs.open(temporary, "wb") as out:
            out.write(data)
        if isinstance(fs, LocalFileSystem):
            # fsspec's own move of a local file copies it onto its name.
            os.replace(temporary, path)
        else:
            fs.mv(temporary, path)
    except BaseException:
        with contextlib.suppress(Exception):
            if fs.exists(temporary):
                fs.rm(temporary)
        raise


def _modified(info: Dict[str, Any]) -> Optional[float]:
    """When a file was last written, in seconds since the epoch, from
    fsspec's facts on it (each file system names it its own way), or None
    where they do not tell."""
    for key in ("mtime", "LastModified", "last_modified", "modified", "updated", "created"):
        value = info.get(key)
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            return float(value)
        if isinstance(value, datetime.datetime):
            return value.timestamp()
    when = info.get("date_time")  # a zip member's, in local time
    if isinstance(when, tuple) and len(when) == 6:
        return datetime.datetime(*when).timestamp()
    return None


def _done_already(fs: Any, path: str, since: Callable[[], Optional[float]]) -> bool:
    """Whether the output at path counts as made from its input, for
    skip_existing: a file at least as new as the input (since()), or any
    file where either time is not told."""
    try:
        info = fs.info(path)
    except FileNotFoundError:
        return False
    if info.get("type") != "file":
        return False
    made, read = _modified(info), since()
    return made is None or read is None or made >= read


# The errors of a conversion itself, whose messages name the input as
# convert_to_file's reasons do.
_CONVERSION_ERRORS = (_native.NotFFTError, ValueError, RuntimeError, MemoryError, OSError)


def _convert_through_fsspec(input_: Union[bytes, Member], output: Union[bytes, str], to: str,
                            options: dict, module: bytes, skip_existing: bool,
                            out_url: Optional[str], run_id: str
                            ) -> Tuple[bool, bool, str, int, str]:
    """Runs on a worker: an input read through fsspec or an output written
    through it (the other a local path). An input is read whole into
    memory; a local input is read through its file. The output is made in
    memory, then written."""
    import fsspec

    if out_url is None:
        out_fs, target, shown = fsspec.filesystem("file"), os.fsdecode(output), os.fsdecode(output)
    else:
        out_fs, target = _file_system(run_id, out_url)[0], str(output)
        shown = out_fs.unstrip_protocol(target)
    chosen = _native.options(module, to, **options)
    # A failure to read a member is told by _run_partition, with its kind;
    # the conversion's own name the input, as convert_to_file's reasons do.
    if isinstance(input_, Member):
        member = input_
        fs, lock = _file_system(run_id, member.root)
        if skip_existing and _done_already(out_fs, target,
                                           lambda: _modified(fs.info(member.path))):
            return True, True, "", 0, ""
        data = _read_member(fs, lock, member.path)
        convert: Callable[[], Tuple[Tuple[bytes, str], int]] = lambda: (
            _native.convert(chosen, None, data, _document_name(member), False), len(data))
    else:
        path = input_
        if skip_existing and _done_already(out_fs, target, lambda: os.stat(path).st_mtime):
            return True, True, "", 0, ""
        convert = lambda: (_native.convert(chosen, path, None, path, False),  # noqa: E731
                           os.stat(path).st_size)
    try:
        (result, warning), size = convert()
    except _CONVERSION_ERRORS as error:
        return False, False, _named(str(error), input_), 0, ""
    try:
        _write_output(out_fs, target, result)
    except Exception as error:
        return False, False, "cannot write '%s': %s" % (shown, _reason(error)), 0, ""
    return True, False, "", size, _named(warning, input_)


def _document_name(member: Member) -> bytes:
    """The name a member is converted under (HTML's title is its last
    part, JSON's path the whole): its own URL, or for an archive's member,
    whose URL ends in the archive's, its path in the archive."""
    return os.fsencode(member.path if "::" in member.name else member.name)


def _named(message: str, input_: Union[bytes, Member]) -> str:
    """A conversion's message, naming a member by its URL."""
    if not isinstance(input_, Member):
        return message
    return message.replace("'%s'" % os.fsdecode(_document_name(input_)), "'%s'" % input_.name)


# A str that starts with a protocol ("zip://", "file://", "s3://", or
# "zip::" starting a chain) is a URL, read or written through fsspec; any
# other path is the local file system's, and bytes and os.PathLike are
# always paths (pathlib.Path("zip://a") is the local "zip:/a").
_URL = re.compile(r"[A-Za-z][A-Za-z0-9+.-]+(://|::)")
_LOCAL_PROTOCOLS = ("file", "local")


def _is_url(item: Any) -> bool:
    return isinstance(item, str) and _URL.match(item) is not None


def _fsspec() -> Any:
    try:
        import fsspec
    except ImportError as error:
        raise ImportError("URLs are read and written through fsspec, which is not installed "
                          "(Debian's python3-fsspec)") from error
    return fsspec


def _chain(url: str) -> List[Tuple[str, str]]:
    """(protocol, part) for each file system a URL names, the outermost
    first, as fsspec reads a chain: "zip://*.fft::/data/a.zip" is [("zip",
    "zip://*.fft"), ("file", "/data/a.zip")], a bare word in a chain a
    protocol ("zip::a.zip")."""
    chain = []
    for part in url.split("::"):
        if "://" not in part and re.fullmatch("[a-z]+", part) and "::" in url:
            part += "://"
        protocol, sep, _ = part.partition("://")
        chain.append((protocol if sep and len(protocol) > 1 else "file", part))
    return chain


def _check_protocols(url: str) -> None:
    """Raises, before anything is read, for a URL whose file systems
    fsspec cannot open here: ImportError where the package of one is not
    installed (fsspec's message names it), ValueError for a protocol it
    does not know."""
    _fspath(url)
    fsspec = _fsspec()
    for protocol, _ in _chain(url):
        try:
            fsspec.get_filesystem_class(protocol)
        except ImportError as error:
            raise ImportError("the URL '%s' needs the file system of the protocol '%s', which "
                              "is not installed: %s" % (url, protocol, error)) from error
        except ValueError as error:
            raise ValueError("the URL '%s' names the protocol '%s', which fsspec does not "
                             "know (a local path of that form is given as a pathlib.Path)"
                             % (url, protocol)) from error


def _located(chain: List[Tuple[str, str]]) -> Tuple[str, List[Tuple[str, str]]]:
    """The URL of a chain with its local file made absolute, from this
    process's working folder as fsspec takes it (the workers open it from
    theirs), and (protocol, path) of each of its file systems."""
    fsspec = _fsspec()
    parts, located = [], []
    for protocol, part in chain:
        path = fsspec.get_filesystem_class(protocol)._strip_protocol(part)
        if protocol in _LOCAL_PROTOCOLS:
            part = "file://" + path
        parts.append(part)
        located.append((protocol, path))
    return "::".join(parts), located


def _plan_path(located: List[Tuple[str, str]], path: str) -> bytes:
    """Where the plan places a file of a URL's file system among local
    paths, so that its output is named as a local file's would be: a
    local file at its own path, an archive's member below the archive
    ("/data/a.zip/1987/memo.fft"), a file of another file system below
    "/PROTOCOL:" ("/s3:/bucket/memo.fft"): two file systems' files are
    never taken for one."""
    where = [(located[0][0], path)] + located[1:]
    protocol, place = where[-1]
    planned = place if protocol in _LOCAL_PROTOCOLS else "/%s:/%s" % (protocol,
                                                                      place.lstrip("/"))
    for _, inner in reversed(where[:-1]):
        if inner != place:  # a cache (simplecache::) names its target's path again
            planned = planned.rstrip("/") + "/" + inner.lstrip("/")
        place = inner
    return _fspath(posixpath.normpath(planned))


class _UrlSource:
    """A URL given as an input, on the client: the file system it opens,
    and what it stands for, as fftconv takes a path: a folder walked for
    the files that match include, a glob's matches, or one file."""

    def __init__(self, url: str) -> None:
        chain = _chain(url)
        self.url, self.located = _located(chain)
        self.chained = len(chain) > 1
        self.fs, self.path = _fsspec().core.url_to_fs(self.url)

    def name_of(self, path: str) -> str:
        """A file's own URL."""
        if self.chained:
            first, rest = self.url.split("::", 1)
            return "%s://%s::%s" % (first.partition("://")[0], path, rest)
        return str(self.fs.unstrip_protocol(path))

    def member(self, path: str, info: Dict[str, Any]) -> Tuple[bytes, Member]:
        index = getattr(self.fs, "index", None) if self.fs.protocol == "tar" else None
        offset = index[path][1] if index and path in index else -1
        return _plan_path(self.located, path), Member(self.url, path, self.name_of(path),
                                                       int(info.get("size") or 0), offset)

    def files(self, include: List[str], skip: bytes
              ) -> Tuple[List[Tuple[bytes, Member]], Optional[bytes], List[Tuple[str, str]]]:
        """The files it stands for, in path order, the folder walked for
        them (None for a glob or one file), and the failures of the walk.
        skip is the output folder's place in the plan: a walk leaves out
        what lies below it."""
        fs, path = self.fs, self.path
        failures: List[Tuple[str, str]] = []
        if any(magic in path for magic in "*?["):
            return self._listed(fs.glob(path, detail=True)), None, failures
        if not fs.isdir(path):
            return self._listed({path: fs.info(path)}), None, failures
        walked = _plan_path(self.located, path)
        if self.located[-1][0] in _LOCAL_PROTOCOLS and not self.chained:
            # A local folder is walked as fftconv -r walks it, links and all.
            members = []
            for found, error in _native.walk_folder(os.fsencode(path),
                                                    [os.fsencode(p) for p in include], skip):
                name = os.fsdecode(found)
                if error:
                    failures.append((self.name_of(name), error))
                else:
                    members.append(self.member(name, {"size": _size(found), "type": "file"}))
            return members, walked, failures
        globs = [pattern.lower() for pattern in include]
        members = self._listed({name: info for name, info in fs.find(path, detail=True).items()
                                if any(fnmatch.fnmatchcase(posixpath.basename(name).lower(), glob)
                                       for glob in globs)})
        below = skip.rstrip(b"/") + b"/"
        if below.startswith(walked.rstrip(b"/") + b"/"):
            # The output folder is walked past, as fftconv -r walks past it.
            members = [m for m in members if not m[0].startswith(below)]
        return members, walked, failures

    def _listed(self, found: Dict[str, Dict[str, Any]]) -> List[Tuple[bytes, Member]]:
        """The files among fsspec's listing, in path order."""
        members = [self.member(name, info) for name, info in found.items()
                   if info.get("type") == "file"]
        return sorted(members, key=lambda member: os.fsencode(member[1].path))


class _UrlOutput:
    """out_dir given as a URL, on the client: the file system the outputs
    are written to and the folder they go in there."""

    def __init__(self, url: str) -> None:
        if "::" in url:
            raise ValueError("out_dir must name one file system, not a chain: %r" % (url,))
        chain = _chain(url)
        self.url, located = _located(chain)
        self.fs, path = _fsspec().core.url_to_fs(self.url)
        self.folder = path.rstrip("/") or "/"
        # Its place in the plan, which names the outputs below it.
        self.planned = _plan_path(located, self.folder)

    def path_of(self, planned: bytes) -> str:
        """An output's path in the file system, from its place in the plan."""
        below = os.fsdecode(planned[len(self.planned):].lstrip(b"/"))
        return self.folder.rstrip("/") + "/" + below

    def name_of(self, planned: bytes) -> str:
        return str(self.fs.unstrip_protocol(self.path_of(planned)))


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
    working folder, as are out_dir and module. A str that starts with a
    protocol is a URL, read through fsspec: an archive's members
    ("zip://*.fft::file:///data/a.zip", "tar://::/data/a.tar.gz"), a file
    or folder of another file system ("file:///data/archive",
    "s3://bucket/archive"); a folder there (an archive's top among them) is
    walked as a local one, a glob takes its matches, and each file is
    named in the plan by its path (an archive's members below the
    archive's own path). Each member is read whole into memory on its
    worker. out_dir may be the URL of a writable file system
    ("file:///converted"): the workers write the outputs through fsspec.
    Each input is converted on a worker into the output fftconv -o out_dir
    would write for it; a bad input is reported in the summary and never
    stops the others, nor does a worker that dies converting one: once the
    scheduler gives up on it, the input is reported failed (DIED) and the
    rest are converted.
    client: a dask.distributed Client (its cluster runs the conversions);
    None runs them on the local threaded scheduler, where an interrupt
    (KeyboardInterrupt) starts no further conversion and waits for those
    running before it is raised; on a cluster it cancels the tasks not
    done. On a cluster the package must be installed on every worker, at
    the client's version (RuntimeError naming a worker that has another),
    and inputs and outputs must be on a file system every worker sees at
    the same paths: an input or out_dir that a worker does not see fails
    with a reason that says so. Where inputs or out_dir are URLs, every
    worker needs fsspec and the package of each of their protocols
    (RuntimeError naming a worker that has not).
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
    them, a URL of a protocol fsspec does not know) and ImportError for a
    URL whose file system's package is not installed (or fsspec itself),
    before anything is read or written.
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
    given = list(paths_or_folder)
    # Every path is checked before the first is looked at, and every URL's
    # file systems before anything is read. Each local path is made
    # absolute here: the workers open from working folders of their own.
    urls = [item for item in given if _is_url(item)] + ([out_dir] if _is_url(out_dir) else [])
    for url in urls:
        _check_protocols(url)
    items = [(item, True) if _is_url(item) else
             (os.path.abspath(_fspath(item)), not isinstance(os.fspath(item), bytes))
             for item in given]
    output = _UrlOutput(out_dir) if _is_url(out_dir) else None
    directory = (output.planned if output is not None
                 else os.path.abspath(_fspath(out_dir, "output folder")))
    outputs_as_str = output is not None or not isinstance(os.fspath(out_dir), bytes)
    chosen = (os.path.abspath(_fspath(module_path(module), "module"))
              if module or os.environ.get("FFTFILTER_MODULE") else None)
    include = list(include)
    globs = [os.fsencode(pattern) for pattern in include]
    if client is not None:
        _check_versions(client, sorted({protocol for url in urls
                                        for protocol, _ in _chain(url)}))

    archive = ArchiveRun(outputs_as_str)
    archive._output = output
    summary = archive._summary
    inputs: List[bytes] = []
    walked: List[bytes] = []
    for path, given_as_str in items:
        if isinstance(path, str):
            try:
                source = _UrlSource(path)
                members, root, failures = source.files(include, directory)
            except Exception as failure:  # the archive, or the URL's file, unreadable
                summary.failed.append((path, "cannot open '%s': %s" % (path, _reason(failure))))
                continue
            summary.failed.extend(failures)
            if root is not None:
                walked.append(root)
            for planned, member in members:
                inputs.append(planned)
                archive._members.setdefault(planned, member)
                archive._as_str.setdefault(planned, True)
        elif os.path.isdir(path):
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
    tasks: List[Task] = [(i, archive._members.get(input_, input_),
                          output.path_of(planned) if output is not None else planned,
                          archive._refusal(input_, planned, refusal))
                         for i, (input_, planned, refusal) in enumerate(archive._plan)]
    threads = sum(client.nthreads().values()) if client is not None else _usable_cpus()
    partitions = _partitions(_reading_order(tasks), partition_size, threads)
    # Made here, where the inputs were found: a worker that does not see it
    # then knows that it sees another file system.
    if output is None:
        os.makedirs(directory, exist_ok=True)
        out_seen = True
    else:
        output.fs.makedirs(output.folder, exist_ok=True)
        out_seen = bool(output.fs.isdir(output.folder))
    run = {"to": to, "options": options, "module": chosen, "skip_existing": bool(skip_existing),
           "out_dir": directory if output is None else output.folder,
           "out_url": None if output is None else output.url, "out_seen": out_seen,
           "run_id": uuid.uuid4().hex}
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


def _reading_order(tasks: List[Task]) -> List[Task]:
    """The tasks in plan order, but for each tar's members, which come
    together at the place of its first, in their order in the tar: each
    task then reads a run of it on from its start."""
    first: Dict[str, int] = {}

    def key(task: Task) -> Tuple[int, int]:
        input_ = task[1]
        if isinstance(input_, Member) and input_.offset >= 0:
            return first.setdefault(input_.root, task[0]), input_.offset
        return task[0], -1

    return sorted(tasks, key=key)


def _size(path: Union[bytes, Member]) -> int:
    if isinstance(path, Member):  # told by its file system's listing
        return path.size
    try:
        return os.stat(path).st_size
    except OSError:  # reported by the worker that opens it
        return 0


def _check_versions(client: Any, protocols: List[str]) -> None:
    """Refuses a cluster where a worker has another version of the package
    than the client, or cannot open the file systems of the run's URLs
    (their protocols), in one line naming the first such worker."""
    from . import __version__ as ours

    versions = client.run(_version)
    for worker, theirs in sorted(versions.items()):
        if theirs != ours:
            raise RuntimeError("worker %s has fftfilter %s, the client %s: install the same "
                               "version on every worker" % (worker, theirs, ours))
    # Asked once the versions are known to be the same: a worker of
    # another version may not have this.
    if protocols:
        for worker, missing in sorted(client.run(_missing_file_system, protocols).items()):
            if missing:
                raise RuntimeError("worker %s cannot open the URLs: %s: install it on every "
                                   "worker" % (worker, missing))


def _version() -> str:
    """Runs on a worker: its package's version."""
    import fftfilter

    return fftfilter.__version__


def _missing_file_system(protocols: List[str]) -> str:
    """Runs on a worker: why it cannot open the file systems of protocols,
    or "" where it can."""
    try:
        import fsspec
    except ImportError:
        return "it has no fsspec (Debian's python3-fsspec)"
    for protocol in protocols:
        try:
            fsspec.get_filesystem_class(protocol)
        except (ImportError, ValueError) as error:
            return "it has no file system for '%s' (%s)" % (protocol, error)
    return ""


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
        # The inputs read through fsspec, by their places in the plan, and
        # out_dir where it is a URL.
        self._members: Dict[bytes, Member] = {}
        self._output: Optional[_UrlOutput] = None
        self._plan: List[Tuple[bytes, bytes, str]] = []
        self._planned_inputs: Optional[set] = None
        self._rows: List[Row] = []
        self._client: Any = None
        self._run: dict = {}
        self._tasks_of: Dict[Any, List[Task]] = {}
        self._running: List[Any] = []
        self.futures: List[Any] = []

    def _input_name(self, input_: bytes) -> Any:
        """An input as the summary names it."""
        if input_ in self._members:
            return self._members[input_].name
        return os.fsdecode(input_) if self._as_str[input_] else input_

    def _output_name(self, output: bytes) -> Any:
        if self._output is not None:
            return self._output.name_of(output)
        return os.fsdecode(output) if self._outputs_as_str else output

    def _refusal(self, input_: bytes, output: bytes, refusal: str) -> str:
        """The plan's refusal of an input whose output is an input of the
        run, where writing it would destroy that input: the native one,
        which looks at the local files (through their links), or one for
        an output whose place in the plan is an input's, where they are
        not local. Named with the URLs of what is read or written through
        fsspec."""
        if not self._members and self._output is None:
            return refusal
        if self._planned_inputs is None:
            self._planned_inputs = {row[0] for row in self._plan}
        if not refusal and output in self._planned_inputs:
            refusal = "cannot convert '%s': its output '%s' is the input '%s'%s" % (
                os.fsdecode(input_), os.fsdecode(output), os.fsdecode(output),
                " itself" if output == input_ else "")
        if refusal:
            refusal = refusal.replace("its output '%s'" % os.fsdecode(output),
                                      "its output '%s'" % self._output_name(output))
            for planned, member in self._members.items():
                refusal = refusal.replace("'%s'" % os.fsdecode(planned), "'%s'" % member.name)
        return refusal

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
                summary.outputs.append(self._output_name(output))
            else:
                summary.failed.append((self._input_name(input_), reason))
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
