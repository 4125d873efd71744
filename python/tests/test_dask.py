"""Archives converted on Dask: the outputs, their names and the failures
are fftconv's for the same inputs, on a cluster and on the local threads."""

import importlib
import os
import re
import shutil
import signal
import subprocess
import tarfile
import threading
import time
import warnings
import zipfile
from pathlib import Path

import pytest

import fftfilter.dask
from conftest import DOCUMENTS, fftconv_path
from fftfilter import _native, module_path
from fftfilter.dask import convert_archive

dask = pytest.importorskip("dask")
distributed = pytest.importorskip("distributed")
fsspec = pytest.importorskip("fsspec")  # which Dask itself needs

# Not Final-Form Text: an ASCII memo, as a text-mode transfer leaves it,
# and the bytes of a compressed file.
ASCII = b"MEMO\r\nThis came over in text mode, so every byte is ASCII.\r\n" * 3
NOISE = bytes((i * 151 + 7) % 256 for i in range(4096))


def make_archive(root, count):
    """count documents over three folders, names that meet once their
    extensions are replaced, bad inputs, and a broken link, which the walk
    leaves out as fftconv -r does."""
    bodies = [d.read_bytes() for d in DOCUMENTS if d.stem != "text"]
    for i in range(count):
        folder = root / ("%d" % (1985 + i % 3)) / ("part%d" % (i % 2))
        folder.mkdir(parents=True, exist_ok=True)
        name = "memo%03d.fft" % (i // 4) if i % 4 else "memo%03d.FFT" % (i // 4)
        body = bodies[i % len(bodies)] + ("Document %d" % i).encode("cp037")
        (folder / name).write_bytes(body)
    (root / "1985" / "ascii.fft").write_bytes(ASCII)
    (root / "1987" / "noise.fft").write_bytes(NOISE)
    (root / "1986" / "gone.fft").symlink_to(root / "nowhere.fft")
    return root


# The words of the line that tells of an input converted with code page 37
# for the code page it names (seq_charset's, among the documents).
WARNED = " names code page "


def fftconv_archive(archive, out, to):
    """fftconv -r over the archive: (its failure lines, its warning lines,
    its output files)."""
    run = subprocess.run([fftconv_path(), "-q", "-r", "-t", to, "-o", str(out), str(archive)],
                         stderr=subprocess.PIPE, text=True)
    assert run.returncode in (0, 1), run.stderr
    # The package names its own way of forcing a refused input.
    lines = sorted(line[len("fftconv: "):].replace("--force", "force=True")
                   for line in run.stderr.splitlines())
    return ([line for line in lines if WARNED not in line],
            [line for line in lines if WARNED in line], files_below(out))


def archive_with_warnings(*args, **kwargs):
    """convert_archive(*args, **kwargs), and the UserWarnings it raised,
    sorted."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        summary = convert_archive(*args, **kwargs)
    return summary, sorted(str(w.message) for w in caught if w.category is UserWarning)


def files_below(folder):
    return {str(p.relative_to(folder)): p.read_bytes()
            for p in sorted(Path(folder).rglob("*")) if p.is_file()}


def check_against_fftconv(summary, warned, archive, out, reference, to):
    failures, warning_lines, expected = fftconv_archive(archive, reference, to)
    assert sorted(reason for _, reason in summary.failed) == failures
    # Each input's own code page: those that name one that is not known are
    # told, once each, as fftconv tells them.
    assert warned == warning_lines and warned
    assert {Path(i).name for i, _ in summary.failed} == {"ascii.fft", "noise.fft"}
    assert files_below(out) == expected
    assert summary.converted == len(expected)
    assert summary.bytes == sum(
        p.stat().st_size for p in archive.rglob("*.[fF][fF][tT]") if p.exists()
        and p.name not in ("ascii.fft", "noise.fft"))


def test_archive_on_a_local_cluster_matches_fftconv(tmp_path):
    archive = make_archive(tmp_path / "archive", 300)
    with distributed.LocalCluster(n_workers=4, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        summary, warned = archive_with_warnings(archive, tmp_path / "out", "html", client=client)
    check_against_fftconv(summary, warned, archive, tmp_path / "out", tmp_path / "reference",
                          "html")


def test_archive_on_local_threads_matches_fftconv_and_skips_what_is_done(tmp_path):
    archive = make_archive(tmp_path / "archive", 40)
    out = tmp_path / "out"
    summary, warned = archive_with_warnings(archive, out, "docx")
    check_against_fftconv(summary, warned, archive, out, tmp_path / "reference", "docx")
    again = convert_archive(archive, out, "docx", skip_existing=True)
    assert (again.converted, again.skipped, len(again.failed)) == (0, 40, 2)
    # An output older than its input is converted again, and only that one.
    stale = sorted(out.rglob("*.docx"))[0]
    os.utime(stale, (0, 0))
    third = convert_archive(archive, out, "docx", skip_existing=True)
    assert (third.converted, third.skipped, third.outputs) == (1, 39, [str(stale)])


def test_outputs_never_overwrite_an_input(tmp_path):
    # The input's own output path is the input itself: refused, kept whole.
    (tmp_path / "a.txt").write_bytes(DOCUMENTS[-1].read_bytes())
    summary = convert_archive([tmp_path / "a.txt"], tmp_path, "text")
    assert summary.converted == 0 and "a.txt" in summary.failed[0][1]
    assert (tmp_path / "a.txt").read_bytes() == DOCUMENTS[-1].read_bytes()


def test_an_empty_output_name_is_a_file_not_a_crash(tmp_path, monkeypatch, fftconv):
    # A worker's conversion with no output name fails as a file that cannot
    # be written.
    outcome = _native.convert_to_file(_native.options(module_path(None)), str(DOCUMENTS[-1]),
                                      "")
    assert outcome[:2] == (False, "cannot write '': No such file or directory")
    # An empty out_dir is the current folder: each output is named there.
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    monkeypatch.chdir(tmp_path)
    summary = convert_archive([tmp_path / "in" / "a.fft"], "", "text")
    assert (summary.outputs, summary.failed) == ([str(tmp_path / "a.txt")], [])
    assert (tmp_path / "a.txt").read_bytes() == fftconv("-t", "text", tmp_path / "in" / "a.fft")


def _write(folder, name, body):
    """A file named name (bytes, as the file system holds it) in folder."""
    path = os.path.join(os.fsencode(folder), name)
    with open(path, "wb") as out:
        out.write(body)
    return path


def test_names_that_are_not_utf8_convert_as_fftconv_converts_them(tmp_path):
    # Latin-1 names, as an old archive's are: one converts, one is refused
    # and reported with its name as fftconv tells it.
    archive = tmp_path / "archive"
    archive.mkdir()
    _write(archive, b"caf\xe9.fft", DOCUMENTS[-1].read_bytes())
    _write(archive, b"memo\xff.fft", ASCII)
    _write(archive, b"plain.fft", DOCUMENTS[0].read_bytes())
    run = subprocess.run([fftconv_path(), "-q", "-r", "-t", "text", "-o", tmp_path / "reference",
                          archive], stderr=subprocess.PIPE)
    # fftconv quotes the name's bytes that are not UTF-8 as octal escapes;
    # the summary keeps them as os.fsdecode does.
    refusal = run.stderr.splitlines()[0].decode()[len("fftconv: "):].replace("\\377", "\udcff")
    expected = files_below(tmp_path / "reference")
    # A str folder: the summary's paths are str, the bytes of the names kept
    # as os.fsdecode keeps them.
    summary = convert_archive(str(archive), tmp_path / "out", "text")
    assert files_below(tmp_path / "out") == expected
    assert sorted(summary.outputs) == sorted(str(tmp_path / "out" / n) for n in expected)
    assert summary.failed == [(os.fsdecode(os.path.join(os.fsencode(archive), b"memo\xff.fft")),
                               refusal.replace("--force", "force=True"))]
    # A bytes folder and out_dir: the summary's paths are bytes.
    summary = convert_archive(os.fsencode(archive), os.fsencode(tmp_path / "again"), "text")
    assert files_below(tmp_path / "again") == expected
    assert all(isinstance(p, bytes) for p in summary.outputs)
    assert summary.failed[0][0] == os.path.join(os.fsencode(archive), b"memo\xff.fft")


@pytest.mark.parametrize("allowed_failures", [0, 3])
def test_an_input_that_kills_its_worker_is_reported_and_the_rest_converted(tmp_path,
                                                                           allowed_failures):
    # The worker converting killer.fft dies (the test hook ends its process)
    # every time, until the scheduler gives up on it (at once, or after its
    # default three retries): the summary still comes back, with that input
    # failed and every other converted, each output in place.
    archive = make_archive(tmp_path / "archive", 40)
    killer = archive / "1986" / "killer.fft"
    killer.write_bytes(DOCUMENTS[-1].read_bytes())
    with dask.config.set({"distributed.scheduler.allowed-failures": allowed_failures}), \
            distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                     dashboard_address=None,
                                     env={"FFTFILTER_TEST_HOOK_EXIT_ON": "killer.fft"}
                                     ) as cluster, \
            distributed.Client(cluster) as client:
        summary = convert_archive(archive, tmp_path / "out", "text", client=client,
                                  partition_size=8)
    assert (str(killer), "the worker died while converting it") in summary.failed
    # The killer's task of eight, run again by the scheduler where it may
    # (with the tasks waiting on the lost worker), and then each of its
    # inputs on its own.
    assert summary.retried >= 8 + (allowed_failures > 0)
    assert {Path(i).name for i, _ in summary.failed} == {"killer.fft", "ascii.fft", "noise.fft"}
    assert summary.converted == 40
    assert sorted(summary.outputs) == sorted(
        str(p) for p in (tmp_path / "out").rglob("*") if p.is_file())


def test_an_interrupt_waits_for_the_running_conversions_and_starts_no_more(tmp_path,
                                                                           monkeypatch):
    # On the local threads, the main thread is interrupted once a few
    # conversions have started: it raises KeyboardInterrupt only when no
    # conversion is still running, and none starts after.
    archive = make_archive(tmp_path / "archive", 200)
    state = {"started": 0, "running": 0, "late": 0, "returned": False}
    lock = threading.Lock()
    convert_one = fftfilter.dask._convert_one

    def slow_convert_one(*args, **kwargs):
        with lock:
            state["started"] += 1
            state["running"] += 1
            state["late"] += state["returned"]
            if state["started"] == 10:
                signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)
        time.sleep(0.02)  # a conversion that takes a while, as large ones do
        try:
            return convert_one(*args, **kwargs)
        finally:
            with lock:
                state["running"] -= 1

    monkeypatch.setattr(fftfilter.dask, "_convert_one", slow_convert_one)
    with pytest.raises(KeyboardInterrupt):
        convert_archive(archive, tmp_path / "out", "text", partition_size=16)
    with lock:
        state["returned"] = True
        running, started = state["running"], state["started"]
    outputs = [p for p in (tmp_path / "out").rglob("*") if p.is_file()]
    assert running == 0 and started < 100
    time.sleep(0.2)  # a conversion that would still start has time to
    assert state["late"] == 0 and state["started"] == started
    assert len(outputs) <= started


@pytest.fixture(scope="module")
def client():
    """A cluster of two worker processes, shared by the tests that leave
    it as they found it."""
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        yield client


@pytest.mark.parametrize("as_bytes", [False, True])
def test_relative_paths_are_the_clients_though_the_workers_open_from_elsewhere(
        tmp_path, monkeypatch, client, as_bytes):
    # The workers started in another working folder than the one the client
    # now has: the paths are made absolute where they were given.
    make_archive(tmp_path / "archive", 12)
    monkeypatch.chdir(tmp_path)
    name = (lambda p: os.fsencode(p)) if as_bytes else str
    summary = convert_archive(name("archive"), name("out"), "text", client=client)
    assert summary.converted == 12 and len(summary.failed) == 2
    assert sorted(summary.outputs) == sorted(
        name(str(p)) for p in (tmp_path / "out").rglob("*") if p.is_file())
    assert all(os.path.isabs(p) for p in summary.outputs)


def test_a_worker_that_does_not_see_the_clients_paths_says_so(tmp_path):
    # What a worker on another file system comes to: the input it was given
    # is not there (a file, or the archive of a member), or the output
    # folder the client made is not.
    present = str(DOCUMENTS[-1]).encode()
    archive = "zip://::file://%s" % (tmp_path / "gone.zip")
    member = fftfilter.dask.Member(archive, "a.fft", "zip://a.fft::file://%s" % (
        tmp_path / "gone.zip"), 10)
    tasks = [(0, str(tmp_path / "gone.fft").encode(), str(tmp_path / "gone.txt").encode(), ""),
             (1, present, str(tmp_path / "a.txt").encode(), ""),
             (2, member, str(tmp_path / "b.txt").encode(), "")]
    run = {"to": "text", "options": {}, "module": None, "skip_existing": False}
    rows = fftfilter.dask._run_partition(tasks, out_dir=os.fsencode(tmp_path), **run)
    assert rows[0][3].startswith("cannot open ") and rows[0][3].endswith(
        "(%s)" % fftfilter.dask.SAME_PATHS)
    assert rows[1][1:3] == (True, False)
    assert rows[2][3].startswith("FileNotFoundError: ") and rows[2][3].endswith(
        "(%s)" % fftfilter.dask.SAME_PATHS)
    rows = fftfilter.dask._run_partition(tasks, out_dir=os.fsencode(tmp_path / "out"), **run)
    assert [row[1] for row in rows] == [False, False, False]
    assert rows[1][3] == "the output folder '%s' is not there on this worker: %s" % (
        tmp_path / "out", fftfilter.dask.SAME_PATHS)


def test_compute_false_returns_running_futures_and_result_gives_the_summary(tmp_path, client,
                                                                           capsys):
    archive = make_archive(tmp_path / "archive", 30)
    run = convert_archive(archive, tmp_path / "out", "text", client=client, compute=False,
                          partition_size=4)
    assert isinstance(run, fftfilter.dask.ArchiveRun)
    assert len(run.futures) == 8 and all(isinstance(f, distributed.Future) for f in run.futures)
    summary = run.result()
    assert (summary.converted, len(summary.failed), summary.retried) == (30, 2, 0)
    with pytest.raises(ValueError, match="needs a client"):
        convert_archive(archive, tmp_path / "out", compute=False)
    # The progress bar, on the cluster and on the local threads.
    convert_archive(archive, tmp_path / "again", "text", client=client, progress=True)
    convert_archive(archive, tmp_path / "third", "text", progress=True)
    shown = capsys.readouterr().out
    assert shown.count("100%") >= 2, shown


def test_a_worker_with_another_version_is_refused_by_name(tmp_path, client, monkeypatch):
    (tmp_path / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    theirs = fftfilter.__version__
    monkeypatch.setattr(fftfilter, "__version__", "0.0.0-client")
    with pytest.raises(RuntimeError) as refused:
        convert_archive(tmp_path / "a.fft", tmp_path / "out", client=client)
    worker = sorted(client.scheduler_info()["workers"])[0]
    assert str(refused.value) == ("worker %s has fftfilter %s, the client 0.0.0-client: install "
                                  "the same version on every worker" % (
                                      worker, theirs))
    assert not (tmp_path / "out").exists()


@pytest.mark.parametrize("sizes, threads, expected", [
    ([100] * 40, 2, [5] * 8),  # small: a few tasks for each thread
    ([3 << 20] * 6, 1, [2, 2, 2]),  # large: PARTITION_BYTES a task, or just past it
    ([9 << 20, 10, 10], 1, [1, 2]),  # one input larger than a task's bytes
])
def test_partitions_follow_the_inputs_sizes(tmp_path, sizes, threads, expected, monkeypatch):
    monkeypatch.setattr(fftfilter.dask, "_size", lambda path: sizes[int(path)])
    tasks = [(i, b"%d" % i, b"", "") for i in range(len(sizes))]
    partitions = fftfilter.dask._partitions(tasks, None, threads)
    assert [len(p) for p in partitions] == expected
    assert [t for p in partitions for t in p] == tasks
    assert [len(p) for p in fftfilter.dask._partitions(tasks, 2, threads)][0] == 2

def test_the_threads_are_those_the_process_may_use(tmp_path, monkeypatch):
    # A process narrowed to one CPU (taskset, a container's cpuset) of the
    # machine's many: the local pool and the partitions count one thread.
    (tmp_path / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    monkeypatch.setattr(os, "sched_getaffinity", lambda pid: {3})
    seen = {}
    partitions, pool = fftfilter.dask._partitions, fftfilter.dask.ThreadPoolExecutor
    monkeypatch.setattr(fftfilter.dask, "_partitions",
                        lambda tasks, size, threads: seen.setdefault("threads", threads)
                        and partitions(tasks, size, threads))
    monkeypatch.setattr(fftfilter.dask, "ThreadPoolExecutor",
                        lambda workers: seen.setdefault("pool", workers) and pool(workers))
    assert convert_archive(tmp_path / "a.fft", tmp_path / "out").converted == 1
    assert seen == {"threads": 1, "pool": 1}



# URLs read and written through fsspec.


def pack(folder, kind, archive):
    """The regular files below folder, packed into archive (zip, tar or
    tar.gz) under their paths below it."""
    files = sorted(p for p in Path(folder).rglob("*") if p.is_file() and not p.is_symlink())
    if kind == "zip":
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as packed:
            for path in files:
                packed.write(path, str(path.relative_to(folder)))
    else:
        with tarfile.open(archive, "w:gz" if kind == "tar.gz" else "w") as packed:
            for path in files:
                packed.add(path, str(path.relative_to(folder)))
    return archive


def as_local(text, folder):
    """text with each URL of a member of an archive of folder, or of a
    file:// file, named by its local path, as fftconv names it."""
    text = re.sub(r"(?:zip|tar)://([^:']*)::[^']*", lambda m: str(Path(folder) / m.group(1)),
                  text)
    return re.sub(r"file://(/[^']*)", r"\1", text)


@pytest.mark.parametrize("kind, form, to", [
    ("zip", "zip://::file://{archive}", "html"),  # the archive walked from its top
    ("tar", "tar://::{archive}", "text"),  # a bare path for the archive
    ("tar.gz", "tar::{archive}", "docx"),  # a protocol as a bare word in the chain
    ("folder", "file://{folder}", "markdown"),  # a local folder walked through fsspec
])
def test_an_archive_url_converts_as_fftconv_converts_the_folder_it_packs(
        tmp_path, client, kind, form, to):
    folder = make_archive(tmp_path / "archive", 24)
    archive = pack(folder, kind, tmp_path / ("a." + kind)) if kind != "folder" else None
    url = form.format(archive=archive, folder=folder)
    summary, warned = archive_with_warnings(url, tmp_path / "out", to, client=client)
    # The names of the files read through fsspec are their URLs; fftconv
    # names the same files by their paths in the folder.
    if archive is not None:
        assert all(name.endswith("::file://%s" % archive) for name, _ in summary.failed)
    summary.failed = [(as_local(name, folder), as_local(reason, folder))
                      for name, reason in summary.failed]
    check_against_fftconv(summary, [as_local(w, folder) for w in warned], folder,
                          tmp_path / "out", tmp_path / "reference", to)


def test_a_glob_in_an_archive_takes_its_matches_as_inputs(tmp_path, client, monkeypatch):
    # A relative archive and output folder, in the client's working folder:
    # the workers open them from theirs all the same. The matches are named
    # below the folder that holds them all, as fftconv names files given one
    # by one.
    folder = make_archive(tmp_path / "archive", 24)
    pack(folder, "zip", tmp_path / "a.zip")
    monkeypatch.chdir(tmp_path)
    summary = convert_archive("zip://1986/*/*.fft::a.zip", "file://out", "text", client=client)
    matches = sorted(str(p) for p in (folder / "1986").glob("*/*.fft"))
    run = subprocess.run([fftconv_path(), "-q", "-t", "text", "-o", tmp_path / "reference",
                          *matches], stderr=subprocess.PIPE, text=True)
    assert run.returncode == 0 and summary.failed == []
    assert files_below(tmp_path / "out") == files_below(tmp_path / "reference")
    assert summary.converted == len(matches) and (tmp_path / "out" / "part0").is_dir()
    assert all(name.startswith("file://%s/part" % (tmp_path / "out")) for name in summary.outputs)


def test_two_archives_of_the_same_members_keep_their_outputs_apart(tmp_path):
    # Named as two folders of their own would be: below the archives' names.
    folder = make_archive(tmp_path / "archive", 6)
    pack(folder, "zip", tmp_path / "a.zip")
    pack(folder, "tar", tmp_path / "b.tar")
    summary = convert_archive(["zip://::%s" % (tmp_path / "a.zip"),
                               "tar://::%s" % (tmp_path / "b.tar")], tmp_path / "out")
    _, _, expected = fftconv_archive(folder, tmp_path / "reference", "text")
    assert files_below(tmp_path / "out") == {"%s/%s" % (archive, name): body
                                             for archive in ("a.zip", "b.tar")
                                             for name, body in expected.items()}
    assert summary.converted == 2 * len(expected)


def test_outputs_written_to_a_url_are_whole_named_by_it_and_skipped_when_done(tmp_path, client):
    folder = make_archive(tmp_path / "archive", 12)
    out = tmp_path / "out"
    # A folder where an output must go: its temporary file is written and
    # cannot be moved onto it, and is not left behind.
    (out / "1985" / "part0" / "memo000.html" / "in the way").mkdir(parents=True)
    summary = convert_archive(folder, "file://%s" % out, "html", client=client)
    blocked = [(name, reason) for name, reason in summary.failed
               if reason.startswith("cannot write 'file://%s/1985/part0/memo000.html': " % out)]
    assert [name for name, _ in blocked] == [str(folder / "1985" / "part0" / "memo000.FFT")]
    assert sorted(summary.outputs) == sorted("file://%s" % p for p in out.rglob("*")
                                             if p.is_file())
    shutil.rmtree(out / "1985" / "part0" / "memo000.html")
    again = convert_archive(folder, "file://%s" % out, "html", client=client,
                            skip_existing=True)
    assert (again.converted, again.skipped) == (1, summary.converted)
    _, _, expected = fftconv_archive(folder, tmp_path / "reference", "html")
    assert files_below(out) == expected
    # An output older than its input is converted again, and only that one,
    # into a new file renamed onto it: the old one is never written over.
    stale = sorted(out.rglob("*.html"))[0]
    os.utime(stale, (0, 0))
    old = stale.stat().st_ino
    third = convert_archive(folder, "file://%s" % out, "html", client=client,
                            skip_existing=True)
    assert third.outputs == ["file://%s" % stale] and third.converted == 1
    assert stale.stat().st_ino != old and files_below(out) == expected


def test_a_store_of_its_own_is_read_and_written_and_an_input_never_overwritten(tmp_path):
    # The in-memory file system, which the local threads share: no folder
    # there is a local one, and an output that is an input is still found.
    memory = fsspec.filesystem("memory")
    body = DOCUMENTS[-1].read_bytes()
    memory.pipe({"/fftdocs/a.txt": body, "/fftdocs/deep/b.fft": body,
                 "/fftdocs/deep/c.fft": ASCII})
    try:
        summary = convert_archive(["memory://fftdocs/a.txt", "memory://fftdocs/deep"],
                                  "memory://fftdocs", "text")
        assert summary.outputs == ["memory:///fftdocs/deep/b.txt"]
        assert memory.cat("/fftdocs/deep/b.txt") == fftfilter.convert(body).encode()
        assert memory.cat("/fftdocs/a.txt") == body
        assert [name for name, _ in summary.failed] == ["memory:///fftdocs/a.txt",
                                                        "memory:///fftdocs/deep/c.fft"]
        assert summary.failed[0][1] == (
            "cannot convert 'memory:///fftdocs/a.txt': its output 'memory:///fftdocs/a.txt' "
            "is the input 'memory:///fftdocs/a.txt' itself")
        assert summary.failed[1][1].startswith("'memory:///fftdocs/deep/c.fft' does not look")
        # A walk leaves out the output folder within it, as fftconv -r does.
        memory.pipe("/fftdocs/out/old.fft", body)
        again = convert_archive("memory://fftdocs", "memory://fftdocs/out", "text")
        assert again.outputs == ["memory:///fftdocs/out/deep/b.txt"]
    finally:
        memory.rm("/fftdocs", recursive=True)


@pytest.mark.parametrize("url, error, words", [
    ("s3://bucket/archive", ImportError, "protocol 's3', which is not installed: Install s3fs"),
    ("zip://::s3://bucket/a.zip", ImportError, "protocol 's3'"),
    ("fftnowhere://archive", ValueError, "the protocol 'fftnowhere', which fsspec does not"),
])
def test_a_url_whose_file_system_is_not_there_is_refused_before_any_task(tmp_path, client, url,
                                                                         error, words):
    (tmp_path / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    for inputs, out_dir in (([tmp_path / "a.fft", url], tmp_path / "out"),
                            (tmp_path / "a.fft", url)):
        with pytest.raises(error) as refused:
            convert_archive(inputs, out_dir, client=client)
        assert words in str(refused.value) and url in str(refused.value)
    assert not (tmp_path / "out").exists()
    with pytest.raises(ValueError, match="one file system"):
        convert_archive(tmp_path / "a.fft", "zip://::%s" % (tmp_path / "a.zip"))


def test_a_worker_that_cannot_open_the_urls_is_refused_by_name(tmp_path, client, monkeypatch):
    # A protocol that the client's fsspec knows and the workers' do not.
    monkeypatch.setitem(importlib.import_module("fsspec.registry")._registry, "fftclientonly",
                        fsspec.get_filesystem_class("memory"))
    (tmp_path / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    with pytest.raises(RuntimeError) as refused:
        convert_archive("fftclientonly://%s" % tmp_path, tmp_path / "out", client=client)
    worker = sorted(client.scheduler_info()["workers"])[0]
    assert str(refused.value).startswith(
        "worker %s cannot open the URLs: it has no file system for 'fftclientonly'" % worker)


def test_an_archive_that_cannot_be_opened_fails_alone(tmp_path):
    (tmp_path / "docs").mkdir()
    (tmp_path / "docs" / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    (tmp_path / "bad.zip").write_bytes(NOISE)
    missing = "zip://::%s" % (tmp_path / "gone.zip")
    broken = "tar://*.fft::%s" % (tmp_path / "bad.zip")
    summary = convert_archive([missing, tmp_path / "docs", broken], tmp_path / "out")
    assert summary.converted == 1
    assert [name for name, _ in summary.failed] == [missing, broken]
    assert all(reason.startswith("cannot open '%s': " % name) for name, reason in summary.failed)


def test_a_tars_members_are_taken_in_its_order_and_read_whole_from_many_threads(tmp_path,
                                                                             monkeypatch):
    # A tar packed in another order than its paths': its members come in
    # the tar's order, together at the place of its first, the other
    # inputs at theirs.
    folder = tmp_path / "packed"
    folder.mkdir()
    bodies = {name: DOCUMENTS[i % len(DOCUMENTS)].read_bytes() * (i + 1)
              for i, name in enumerate(["c.fft", "a.fft", "b.fft"])}
    with tarfile.open(tmp_path / "t.tar.gz", "w:gz") as packed:
        for name, body in bodies.items():
            (folder / name).write_bytes(body)
            packed.add(folder / name, name)
    (tmp_path / "first.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    (tmp_path / "last.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    url = "tar://::%s" % (tmp_path / "t.tar.gz")
    seen = []
    partitions = fftfilter.dask._partitions
    monkeypatch.setattr(fftfilter.dask, "_partitions", lambda tasks, size, threads: seen.extend(
        os.path.basename(os.fsencode(t[1].path if hasattr(t[1], "path") else t[1]))
        for t in tasks) or partitions(tasks, size, threads))
    summary = convert_archive([tmp_path / "first.fft", url, tmp_path / "last.fft"],
                              tmp_path / "out")
    assert seen == [b"first.fft", b"c.fft", b"a.fft", b"b.fft", b"last.fft"]
    assert summary.converted == 5
    # Read from many threads at once, out of order, each member is whole:
    # a thread reads a compressed tar through one of its own, a zip is
    # shared under a lock.
    pack(folder, "zip", tmp_path / "t.zip")
    for archive in (url, "zip://::%s" % (tmp_path / "t.zip")):
        read_back = {}
        together = threading.Barrier(4)

        def read(order, archive=archive):
            together.wait()  # the four threads alive at once
            fs, lock = fftfilter.dask._file_system("test", archive)
            read_back[order] = fs, [fftfilter.dask._read_member(fs, lock, name)
                                    for name in names[order:] + names[:order]]

        names = sorted(bodies) * 4
        threads = [threading.Thread(target=read, args=(order,)) for order in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for order, (_, found) in read_back.items():
            assert found == [bodies[name] for name in names[order:] + names[:order]]
        opened = {id(fs) for fs, _ in read_back.values()}
        assert len(opened) == (4 if archive == url else 1)
