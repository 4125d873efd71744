#!/usr/bin/env python3
"""Checks that a build of fftconv writes the same bytes in every format.

Records, then compares, a digest of every output fftconv writes: each
format (text, html, json, json with its events, markdown, docx and odt part
by part, events with the user words) of the corpus documents, the sample
and generated documents (realistic and plain ones of several sizes, some
with random bytes mixed in and read with --force), in every --line-ends
mode, with --plain and with --stop-at-breaks and a 1 KB buffer. Only the
digests are kept, so large documents cost no disk.

    bench/compare_outputs.py --fftconv OLD/bin/fftconv --record digests.json
    bench/compare_outputs.py --fftconv build/bin/fftconv --check digests.json

Exit status: 0 when every output matched (or was recorded), 1 when one
differed or a run failed, 2 for bad usage.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import random
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import compare_traces  # noqa: E402

FORMATS = [
    ["-t", "text"],
    ["-t", "html"],
    ["-t", "json"],
    ["-t", "json", "--with-events"],
    ["-t", "markdown"],
    ["-t", "docx"],
    ["-t", "odt"],
    ["-t", "events", "--show-user"],
]
MODES = [
    [],
    ["--line-ends", "join"],
    ["--line-ends", "newline"],
    ["--plain"],
    ["--plain", "--line-ends", "newline"],
    ["--stop-at-breaks", "--buffer-kb", "1"],
    ["--stop-at-breaks", "--buffer-kb", "1", "--line-ends", "newline"],
]
PACKAGED = {"docx", "odt"}


def output_digest(fftconv: str, document: Path, options: list, scratch: Path) -> str:
    """The digest of the exit status, standard error and the output; for a
    zip package, of each part's name and bytes in the package's order."""
    digest = hashlib.sha256()
    packaged = options[1] in PACKAGED
    command = [fftconv, "-q", "--force", *options, str(document)]
    out = None
    if packaged:
        name = hashlib.sha256(" ".join(command).encode()).hexdigest()[:16]
        out = scratch / f"{name}.{options[1]}"
        command[1:1] = ["-o", str(out)]
    done = subprocess.run(command, capture_output=True, check=False)
    digest.update(b"exit %d\n" % done.returncode)
    digest.update(done.stderr.replace(str(scratch).encode(), b"FOLDER"))
    if packaged:
        if out.exists():
            with zipfile.ZipFile(out) as package:
                for info in package.infolist():
                    digest.update(info.filename.encode() + b"\n")
                    digest.update(package.read(info))
            out.unlink()
    else:
        # The generated documents' folder is new in every run.
        digest.update(done.stdout.replace(str(document.parent).encode(), b"FOLDER"))
    return digest.hexdigest()


def jobs(inputs: list) -> list:
    """(document, options, key) for every output to compare."""
    made = []
    for number, document in enumerate(inputs):
        modes = MODES if number % 2 == 0 else MODES[:4]
        for mode in modes:
            for fmt in FORMATS:
                options = fmt + mode
                made.append((document, options, f"{document.name} {' '.join(options)}"))
    return made


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--fftconv", default=str(ROOT / "build" / "bin" / "fftconv"))
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--record", metavar="FILE", help="write the digests to FILE")
    action.add_argument("--check", metavar="FILE", help="compare with the digests in FILE")
    parser.add_argument("--count", type=int, default=40, help="generated documents")
    parser.add_argument("--seed", type=int, default=23)
    parser.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        inputs = sorted((ROOT / "tests" / "corpus").glob("*.fft"))
        inputs.append(ROOT / "samples" / "sample.fft")
        inputs += compare_traces.make_documents(folder, args.count, args.seed)
        todo = jobs(inputs)
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            digests = list(
                pool.map(lambda job: output_digest(args.fftconv, job[0], job[1], folder), todo))
        found = {key: digest for (_, _, key), digest in zip(todo, digests)}

    if args.record:
        Path(args.record).write_text(json.dumps(found, indent=0, sort_keys=True))
        print(f"{len(found)} outputs of {len(inputs)} documents recorded in {args.record}")
        return 0
    recorded = json.loads(Path(args.check).read_text())
    differed = [key for key in recorded if found.get(key) != recorded[key]]
    for key in differed[:40]:
        print(f"DIFFERS: {key}")
    missing = [key for key in found if key not in recorded]
    print(f"{len(found)} outputs of {len(inputs)} documents compared, {len(differed)} differed,"
          f" {len(missing)} not recorded")
    return 1 if differed or missing else 0


if __name__ == "__main__":
    sys.exit(main())
