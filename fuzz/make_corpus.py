#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

    fuzz/make_corpus.py            rewrite fuzz/corpus/{document,resume}/

Every single-byte control and every control sequence the filter acts on gets
a small document of its own, set between text and paragraph breaks so that
stops land around it; a few larger documents mix everything and span several
1 KB buffers. fuzz_document seeds carry its 9 behaviour bytes in front,
fuzz_resume seeds its 5; their last byte picks the form of the line-end
option, so the seeds cover each form. The bundled sample document is added when it
exists. The output is deterministic: running the script again changes no
file.
"""

import os
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent

# Single-byte controls, each with a name.
CONTROLS = {
    "tab": [0x05],
    "required-new-line": [0x06],
    "superscript": [0x09, 0xC1, 0x09],
    "superscript-ends-subscript": [0x38, 0xC1, 0x09],
    "line-end-0c": [0x0C],
    "line-end-15": [0x15],
    "carriage-return": [0x0D],
    "backspace-16": [0x40, 0x16],
    "backspace-1a": [0x05, 0x1A],
    "backspace-36": [0x40, 0x36],
    "nothing-23": [0x23],
    "nothing-00": [0x00, 0x3F],
    "subscript": [0x38, 0xC1, 0x38],
    "subscript-ends-superscript": [0x09, 0xC1, 0x38],
    "indent-tab": [0x39, 0xC1, 0x39],
    "page-end": [0x3A],
    "spaces": [0x40, 0x40],
    "symbol-41": [0x41],
    "symbol-60": [0x60],
    "symbol-ca": [0xCA],
}

# Control sequences the filter acts on, with parameters of the usual length.
SEQUENCES = {
    "d1-01-charset": [0x2B, 0xD1, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00],
    "d1-05-font": [0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00],
    "d1-15-bar": [0x2B, 0xD1, 0x02, 0x15],
    "d1-75-ignored": [0x2B, 0xD1, 0x06, 0x75, 0x00, 0x00, 0x00, 0x00],
    "d1-8a-attr2-on": [0x2B, 0xD1, 0x05, 0x8A, 0x01, 0x02, 0x03],
    "d1-8e-attr2-off": [0x2B, 0xD1, 0x02, 0x8E],
    "d2-01-tab-stops": [0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x11],
    "d2-09-spacing-factor": [0x2B, 0xD2, 0x03, 0x09, 0x03],
    "d2-0d-alignment": [0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64],
    "d2-11-indent-reset": [0x2B, 0xD2, 0x06, 0x11, 0x00, 0x10, 0x00, 0x20],
    "d2-15-line-spacing": [0x2B, 0xD2, 0x04, 0x15, 0x01, 0x0E],
    "d4-0a-attr4-on": [0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00],
    "d4-0e-attr4-off": [0x2B, 0xD4, 0x02, 0x0E],
    "d4-47-symbol-8": [0x2B, 0xD4, 0x02, 0x47],
    "d4-72-attr12-on": [0x2B, 0xD4, 0x02, 0x72],
    "d4-76-attr12-off": [0x2B, 0xD4, 0x02, 0x76],
    "d9-88-symbol-9": [0x2B, 0xD9, 0x02, 0x88],
    "d9-89-symbol-10": [0x2B, 0xD9, 0x02, 0x89],
    "d3-01-unknown": [0x2B, 0xD3, 0x05, 0x01, 0xAA, 0xBB, 0xCC],
    "d1-02-unknown": [0x2B, 0xD1, 0x04, 0x02, 0xC1, 0xC2],
}

# Edge cases of the sequence frame and of tab-stop definitions.
EDGES = {
    "font-height-negative": [0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0xFF, 0xF9, 0x00],
    "font-surplus-bytes": [0x2B, 0xD1, 0x09, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00, 0xC1, 0xC2],
    "alignment-back": [0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64, 0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64],
    "tab-stops-units-1": [0x2B, 0xD2, 0x09, 0x01, 0x01, 0x00, 0x00, 0x09, 0x03, 0x00, 0x11],
    "tab-stops-not-multiple-of-3": [0x2B, 0xD2, 0x07, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04],
    "tab-stops-all-types": [0x2B, 0xD2, 0x15, 0x01, 0x00]
    + [b for t in range(6) for b in (t, 0x00, 0x05 * (t + 1))],
    "tab-stops-length-2": [0x2B, 0xD2, 0x02, 0x01] + [0xC1] * 8,
    "length-0-skip": [0x2B, 0xD4, 0x00, 0x47] + [0xC1] * 8,
    "spaces-600": [0x40] * 600,
    "tabs-300": [0x05] * 300,
    "ends-inside-header": [0x2B, 0xD1],
    "ends-inside-font": [0x2B, 0xD1, 0x07, 0x05, 0x00],
}


def paragraph(feature):
    """Text, the feature, more text and breaks around it."""
    return [0xC1, 0xC2, 0x40] + feature + [0xC3, 0x0D, 0xC4, 0x40, 0x05, 0xC5, 0x0D, 0xC6]


def mixed(repeat):
    """Every control and sequence, with a definition first, repeated."""
    out = list(SEQUENCES["d2-01-tab-stops"])
    for _ in range(repeat):
        for feature in list(CONTROLS.values()) + list(SEQUENCES.values()):
            out += paragraph(feature)
    return out


# Forms of the line-end option in the last behaviour byte (fuzz_host.cpp):
# 0 unset, 1 a zero word, 2 the word 1, 3 the word 0x100, 4 one byte 1, 5 one
# byte 0, 6 sixteen bytes with the high bit of the first word, 7 sixteen
# bytes whose first word is 0.
LINE_ENDS_OFF = 0
LINE_ENDS_ON = 2
LINE_END_FORMS = 8


def document_prefix(config, fault_at=0, answers=None, line_ends=LINE_ENDS_OFF):
    """The 9 behaviour bytes of fuzz_document: configuration byte, fault call
    number less 1, 16 break answers of 3 bits each, the line-end form."""
    answers = answers if answers is not None else [1, 0] * 8
    bits = 0
    for k, answer in enumerate(answers):
        bits |= (answer & 7) << (3 * k)
    return [config, fault_at] + list(bits.to_bytes(6, "big")) + [line_ends]


def resume_prefix(config, seed, line_ends=LINE_ENDS_OFF):
    """The 5 behaviour bytes of fuzz_resume: configuration byte, 3 bytes of
    seed, the line-end form."""
    return [config] + list(seed) + [line_ends]


def config(option=0, variant=0, fault=0):
    """option: 0 unset, 1 zero, 2 1 KB, 3 2 KB, 4 4 KB; variant: 0 32-bit
    only, 1 64-bit, 2 getInfo refuses, 3 seek64 without tell64; fault: 0 none,
    1 reads fail, 2 seeks fail, 3 tell fails, 4 heap refused, 5 one read
    fails, 6 one seek fails."""
    return option | variant << 3 | fault << 5


def write(directory, name, data):
    directory.mkdir(parents=True, exist_ok=True)
    (directory / (name + ".bin")).write_bytes(bytes(data))


def main():
    documents = HERE / "corpus" / "document"
    resumes = HERE / "corpus" / "resume"
    for directory in (documents, resumes):
        if directory.exists():
            for old in directory.glob("*.bin"):
                old.unlink()

    small = {}
    for name, feature in CONTROLS.items():
        small["control-" + name] = paragraph(feature)
    for name, feature in SEQUENCES.items():
        small["sequence-" + name] = paragraph(feature)
    for name, feature in EDGES.items():
        small["edge-" + name] = paragraph(feature) if not name.startswith("ends-") else [0xC1, 0x0D] + feature
    # Stops after a definition: every later read restores it.
    small["restore-after-stops"] = SEQUENCES["d2-01-tab-stops"] + paragraph([0x05, 0x39]) * 3

    for k, (name, doc) in enumerate(sorted(small.items())):
        variant = k % 4
        form = k % LINE_END_FORMS
        write(documents, name, document_prefix(config(variant=variant), line_ends=form) + doc)
        write(resumes, name, resume_prefix(config(variant=variant), (k & 0xFF, 0x5A, 0xC3), form) + doc)

    # Larger documents over several 1 KB buffers, with every fault.
    big = mixed(6)
    assert len(big) > 3 * 1024
    write(resumes, "mixed-1k", resume_prefix(config(option=2), (0x01, 0x02, 0x03)) + big)
    write(resumes, "mixed-1k-line-ends",
          resume_prefix(config(option=2), (0x01, 0x02, 0x03), LINE_ENDS_ON) + big)
    write(resumes, "mixed-64bit-1k", resume_prefix(config(option=2, variant=1), (0x04, 0x05, 0x06)) + big)
    write(documents, "mixed-1k-straight", document_prefix(config(option=2), answers=[0] * 16) + big)
    write(documents, "mixed-1k-stops", document_prefix(config(option=2), answers=[1] * 16) + big)
    write(documents, "mixed-1k-line-ends",
          document_prefix(config(option=2), answers=[1] * 16, line_ends=LINE_ENDS_ON) + big)
    write(documents, "mixed-4k-64bit", document_prefix(config(option=4, variant=1)) + big)
    faults = ((1, "reads-fail"), (2, "seeks-fail"), (3, "tell-fails"), (4, "heap-refused"),
              (5, "one-read-fails"), (6, "one-seek-fails"))
    for fault, name in faults:
        for fault_at in (0, 2):
            write(documents, f"mixed-1k-{name}-{fault_at + 1}",
                  document_prefix(config(option=2, fault=fault), fault_at, [1] * 16) + big)

    sample = ROOT / "samples" / "sample.fft"
    if sample.exists():
        data = list(sample.read_bytes())
        write(documents, "sample", document_prefix(config()) + data)
        write(documents, "sample-1k-stops", document_prefix(config(option=2), answers=[1] * 16) + data)
        write(documents, "sample-line-ends", document_prefix(config(), line_ends=LINE_ENDS_ON) + data)
        write(resumes, "sample", resume_prefix(config(), (0x11, 0x22, 0x33)) + data)
        write(resumes, "sample-line-ends", resume_prefix(config(), (0x11, 0x22, 0x33), LINE_ENDS_ON) + data)


if __name__ == "__main__":
    main()
