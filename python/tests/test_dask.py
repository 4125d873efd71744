"""Archives converted on Dask: the outputs, their names and the failures
are fftconv's for the same inputs, on a cluster and on the local threads."""

import os
import subprocess
from pathlib import Path

import pytest

from conftest import DOCUMENTS, fftconv_path
from fftfilter import _native, module_path
from fftfilter.dask import convert_archive

distributed = pytest.importorskip("distributed")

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


def fftconv_archive(archive, out, to):
    """fftconv -r over the archive: (its failure lines, its output files)."""
    run = subprocess.run([fftconv_path(), "-q", "-r", "-t", to, "-o", str(out), str(archive)],
                         stderr=subprocess.PIPE, text=True)
    assert run.returncode in (0, 1), run.stderr
    # The package names its own way of forcing a refused input.
    failures = sorted(line[len("fftconv: "):].replace("--force", "force=True")
                      for line in run.stderr.splitlines())
    return failures, files_below(out)


def files_below(folder):
    return {str(p.relative_to(folder)): p.read_bytes()
            for p in sorted(Path(folder).rglob("*")) if p.is_file()}


def check_against_fftconv(summary, archive, out, reference, to):
    failures, expected = fftconv_archive(archive, reference, to)
    assert sorted(reason for _, reason in summary.failed) == failures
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
        summary = convert_archive(archive, tmp_path / "out", "html", client=client)
    check_against_fftconv(summary, archive, tmp_path / "out", tmp_path / "reference", "html")


def test_archive_on_local_threads_matches_fftconv_and_skips_what_is_done(tmp_path):
    archive = make_archive(tmp_path / "archive", 40)
    out = tmp_path / "out"
    summary = convert_archive(archive, out, "docx")
    check_against_fftconv(summary, archive, out, tmp_path / "reference", "docx")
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
    outcome = _native.convert_to_file(module_path(None), str(DOCUMENTS[-1]), "", "text", 37,
                                      "space", False, False)
    assert outcome[:2] == (False, "cannot write '': No such file or directory")
    # An empty out_dir is the current folder: each output is named there.
    (tmp_path / "in").mkdir()
    (tmp_path / "in" / "a.fft").write_bytes(DOCUMENTS[-1].read_bytes())
    monkeypatch.chdir(tmp_path)
    summary = convert_archive([tmp_path / "in" / "a.fft"], "", "text")
    assert (summary.outputs, summary.failed) == (["a.txt"], [])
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
