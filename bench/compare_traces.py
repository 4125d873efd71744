#!/usr/bin/env python3
"""Checks that two builds of the module make the same host calls.

Runs `fftconv -t events` with each module over the same documents and
compares the traces byte for byte: the corpus documents, the sample, and
generated documents (realistic and plain ones of several sizes, and some
with random bytes mixed in, read with --force), each in the default mode
and with --line-ends join, some also with --stop-at-breaks and a 1 KB
buffer. The traces are compared as they are made and not kept, so large
documents cost no disk.

    bench/compare_traces.py --baseline OLD/libfftfilter.so \\
        --candidate build/lib/fftfilter/libfftfilter.so [--count 300]

Exit status: 0 when every trace matched, 1 when one differed or a run
failed, 2 for bad usage.
"""

import argparse
import hashlib
import random
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "bench"))
import documents  # noqa: E402

MODES = [
    [],
    ["--line-ends", "join"],
]
RESUME_MODES = [
    ["--stop-at-breaks", "--buffer-kb", "1"],
    ["--stop-at-breaks", "--buffer-kb", "1", "--line-ends", "join"],
]


def noisy(content: bytes, rng: random.Random) -> bytes:
    """The content with random bytes written over a few places: blanks
    next to backspaces, stray controls, runs cut at odd points."""
    data = bytearray(content)
    for _ in range(max(1, len(data) // 200)):
        at = rng.randrange(len(data))
        data[at] = rng.choice([0x40, 0x40, 0x16, 0x05, 0xCA, 0x41, 0x60, 0x00, rng.randrange(256)])
    return bytes(data)


def make_documents(folder: Path, count: int, seed: int) -> list:
    rng = random.Random(seed)
    made = []
    for n in range(count):
        kind = "plain" if n % 3 == 0 else "realistic"
        size = rng.choice([200, 1500, 4000, 20000, 90000])
        if n % 50 == 0:
            size = 3_000_000
        content = documents.document(documents.Random(seed + n), size, kind == "plain")
        if n % 4 == 3:
            content = noisy(content, rng)
        path = folder / f"gen{n:04d}.fft"
        path.write_bytes(content)
        made.append(path)
    return made


def trace(fftconv: str, module: str, document: Path, mode: list) -> bytes:
    command = [fftconv, "-q", "--force", "-t", "events", "--module", module, *mode, str(document)]
    done = subprocess.run(command, capture_output=True, check=False)
    return b"exit %d\n" % done.returncode + done.stdout + done.stderr.replace(module.encode(), b"MODULE")


def first_difference(a: bytes, b: bytes) -> str:
    for number, (left, right) in enumerate(zip(a.splitlines(), b.splitlines()), 1):
        if left != right:
            return f"line {number}: {left[:120]!r} against {right[:120]!r}"
    return "one trace is a prefix of the other"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--baseline", required=True, help="the module as it was")
    parser.add_argument("--candidate", required=True, help="the module to check")
    parser.add_argument("--fftconv", default=str(ROOT / "build" / "bin" / "fftconv"))
    parser.add_argument("--count", type=int, default=300, help="generated documents")
    parser.add_argument("--seed", type=int, default=11)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as temporary:
        folder = Path(temporary)
        inputs = sorted((ROOT / "tests" / "corpus").glob("*.fft"))
        inputs.append(ROOT / "samples" / "sample.fft")
        inputs += make_documents(folder, args.count, args.seed)
        failures = 0
        checked = 0
        digest = hashlib.sha256()
        for number, document in enumerate(inputs):
            modes = MODES + (RESUME_MODES if number % 3 == 0 else [])
            for mode in modes:
                old = trace(args.fftconv, args.baseline, document, mode)
                new = trace(args.fftconv, args.candidate, document, mode)
                checked += 1
                if not old.startswith((b"exit 0\n", b"exit 1\n")) or len(old.splitlines()) < 2:
                    print(f"FAILED: fftconv with the baseline on {document.name}: {old[:200]!r}")
                    return 1
                digest.update(old)
                if old != new:
                    failures += 1
                    print(f"DIFFERS: {document.name} {' '.join(mode)}: {first_difference(old, new)}")
        print(f"{checked} traces of {len(inputs)} documents compared, {failures} differed"
              f" (baseline traces {digest.hexdigest()[:16]})")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
