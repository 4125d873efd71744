"""The package's conversions against fftconv's, its sources, and its errors."""

import codecs
import inspect
import io
import itertools
import json
import os
import pathlib
import pkgutil
import pydoc
import resource
import shutil
import stat
import sys
import tempfile
import warnings

import pytest

import fftfilter
from conftest import DOCUMENTS, ROOT, forced

SAMPLE = ROOT / "samples" / "sample.fft"
NOBODY = 65534  # the unprivileged user and group of Debian and most systems

# Each format with the options that change it, over every document.
CASES = [
    ("text", {}),
    ("text", {"line_ends": "newline", "plain": True}),
    ("text", {"line_ends": "join", "codepage": 500}),
    ("html", {}),
    ("json", {}),
    ("json", {"with_events": True, "stop_at_breaks": True}),
    ("markdown", {"line_ends": "newline"}),
    ("docx", {}),
    ("odt", {}),
    ("pdf", {}),
    ("pdf", {"paper": "a4"}),
    ("events", {"line_ends": "join"}),
    ("events", {"stop_at_breaks": True}),
]


def fftconv_args(to, options, document):
    args = ["-t", to]
    for key, value in options.items():
        if value is True:
            args.append("--" + key.replace("_", "-"))
        else:
            args += ["--" + key.replace("_", "-"), value]
    if forced(document):
        args.append("--force")
    return args + [document]


@pytest.mark.parametrize("to,options", CASES)
def test_convert_matches_fftconv(fftconv, to, options):
    for document in DOCUMENTS:
        expected = fftconv(*fftconv_args(to, options, document))
        result = fftfilter.convert(str(document), to, force=forced(document), **options)
        if to in ("docx", "odt", "pdf"):
            assert isinstance(result, bytes)
        else:
            assert isinstance(result, str)
            result = result.encode()
        assert result == expected, (document.name, to, options)


@pytest.fixture(scope="module")
def large_document(tmp_path_factory):
    """A generated document of 6 MiB (a letter of 256 KiB, 24 times over),
    large enough for its result to be decoded on a thread of its own."""
    sys.path.insert(0, str(ROOT / "bench"))
    import documents  # the benchmarks' seeded generator
    letter = documents.document(documents.Random(7), 256 << 10)
    path = tmp_path_factory.mktemp("large") / "large.fft"
    path.write_bytes(letter * 24)
    return path


@pytest.mark.parametrize("to,options,by_path", [
    ("text", {}, True),
    ("text", {"line_ends": "newline"}, False),
    ("json", {}, True),
])
def test_a_large_result_matches_fftconv(fftconv, large_document, to, options, by_path):
    expected = fftconv(*fftconv_args(to, options, large_document))
    source = str(large_document) if by_path else large_document.read_bytes()
    assert fftfilter.convert(source, to, **options).encode() == expected


def test_every_source_kind_gives_the_same_result():
    data = SAMPLE.read_bytes()
    for to in ("text", "docx"):
        expected = fftfilter.convert(SAMPLE, to)
        for source in (str(SAMPLE), SAMPLE, data, bytearray(data), memoryview(data),
                       io.BytesIO(data), open(SAMPLE, "rb")):
            result = fftfilter.convert(source, to)
            if hasattr(source, "close"):
                source.close()
            assert result == expected, (to, type(source).__name__)
    # Formats that name their input take a file object's name, else <bytes>.
    with open(SAMPLE, "rb") as file:
        assert fftfilter.read(file).name == str(SAMPLE)
    assert "<title>&lt;bytes&gt;</title>" in fftfilter.convert(data, "html")


def test_read_holds_the_json_content(fftconv):
    for document in DOCUMENTS:
        raw = json.loads(fftconv("-t", "json", *(["--force"] if forced(document) else []),
                                 document))
        doc = fftfilter.read(document, force=forced(document))
        assert doc.raw == raw
        assert doc.text == raw["text"]
        assert len(doc.pages) == doc.page_count == raw["stats"]["pages"]
        assert doc.tab_stops == raw["tabStops"] and doc.fonts == raw["fonts"]
        assert [p.text for p in doc.paragraphs] == [
            "".join(r["text"] for r in p["runs"]) for p in raw["paragraphs"]]


def test_read_shapes_paragraphs_and_runs():
    doc = fftfilter.read(SAMPLE)
    first = doc.paragraphs[0]
    assert first.text == "Sample Document"
    assert first.alignment == "left" and first.indents == {"leftIndent": 0, "firstLineIndent": 0}
    assert first.runs == [fftfilter.Run("Sample Document", 1, 20, ("bold",))]
    assert {p.alignment for p in doc.paragraphs} >= {"left", "justified"}


def test_pages_hold_each_paragraph_with_a_run_on_them():
    # A paragraph going on over a page end is on both pages, whole; a page
    # with no text still counts, and a paragraph over it is on it too.
    sys.path.insert(0, str(ROOT / "samples"))
    from make_sample import CARRIAGE_RETURN, PAGE_END, text
    doc = fftfilter.read(text("One ") + PAGE_END + text("two") + CARRIAGE_RETURN +
                         text("Three") + PAGE_END + PAGE_END + text("Four") + CARRIAGE_RETURN)
    crossing, spanning = doc.paragraphs
    assert [(page.number, page.paragraphs, [run.text for run in page.runs])
            for page in doc.pages] == [
        (1, [crossing], ["One "]),
        (2, [crossing, spanning], ["two", "Three"]),
        (3, [spanning], [""]),
        (4, [spanning], ["Four"]),
    ]
    assert doc.pages[1].paragraphs[0] is crossing and crossing.text == "One two"
    assert len(fftfilter.read(b"").pages) == 0


def test_read_makes_runs_and_paragraphs_sharing_what_they_hold_alike(large_document):
    doc = fftfilter.read(large_document)
    paragraphs = doc.paragraphs
    runs = [run for p in paragraphs for run in p.runs]
    assert {type(p) for p in paragraphs} == {fftfilter.Paragraph}
    assert {type(run) for run in runs} == {fftfilter.Run}
    assert {type(run.attributes) for run in runs} == {type(run.tabs) for run in runs} == {tuple}
    tables = [p for p in paragraphs if p.table is not None]
    assert tables and all(run.tabs for p in tables for run in p.runs if "\t" in run.text)
    # One object for each value held alike: the stops, the attributes, the
    # indents.
    for values in ([p.tab_stops for p in paragraphs], [run.attributes for run in runs],
                   [p._indents for p in paragraphs]):
        assert len({id(v) for v in values}) == len({json.dumps(v) for v in values})
    assert doc.raw == json.loads(fftfilter.convert(large_document, "json"))


def test_events_match_fftconv_line_for_line(fftconv):
    for document in DOCUMENTS:
        expected = fftconv("-t", "events", *(["--force"] if forced(document) else []),
                           document).decode().splitlines()
        events = list(fftfilter.events(document, force=forced(document)))
        assert [e.line for e in events] == expected, document.name
    first, opened = list(itertools.islice(fftfilter.events(SAMPLE), 2))
    assert first == fftfilter.Event("user", (1, 0x46465443), "user 0x00000001 0x46465443")
    assert opened.args == ("->", 0, "type", 120, "charset", 0x40250100, "name",
                           "IBM DCA/Final Form Text")


@pytest.mark.parametrize("line,name,args", [
    ('open -> 0 type 120 charset 0x40250100 name "IBM DCA/Final Form Text"', "open",
     ("->", 0, "type", 120, "charset", 0x40250100, "name", "IBM DCA/Final Form Text")),
    # The writer's escapes: a quote, a backslash and bytes outside 0x20-0x7E.
    (r'open -> 0 type 7 charset 0x00000000 name "say \x22hi\x22 \x5C 42\x01\xC1"', "open",
     ("->", 0, "type", 7, "charset", 0, "name", 'say "hi" \\ 42\x01\xc1')),
    ('open -> -1 type 0 charset 0x00000000 name "12"', "open",
     ("->", -1, "type", 0, "charset", 0, "name", "12")),
    ('open -> 0 type 1 charset 0x00000000 name ""', "open",
     ("->", 0, "type", 1, "charset", 0, "name", "")),
])
def test_event_fields_keep_a_quoted_name_whole(line, name, args):
    assert fftfilter._event(line) == fftfilter.Event(name, args, line)


def test_events_stream_a_large_document_in_bounded_memory(tmp_path):
    # 64 MiB of the letter A: the trace is about 600 MiB of lines, far more
    # than the queue between the producer and the reader may hold.
    big = tmp_path / "big.fft"
    with open(big, "wb") as out:
        out.truncate(0)
        chunk = b"\xC1" * (1 << 20)
        for _ in range(64):
            out.write(chunk)
    before = _rss_kib()
    stream = fftfilter.events(big)
    head = [next(stream) for _ in range(1000)]
    assert head[-1].line == "char 0xC1"
    assert _rss_kib() - before < 64 * 1024
    stream.close()  # the producer runs out without keeping its output


def _rss_kib():
    return _status("VmRSS:")


def _threads():
    return _status("Threads:")


def _status(key):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(key):
                return int(line.split()[1])
    return 0


def _leave_by_break(stream):
    for event in stream:
        if event.name == "char":
            break


def _leave_by_close(stream):
    next(stream)
    stream.close()


def _leave_by_dropping(stream):
    next(stream)


def _leave_unstarted(stream):
    pass


@pytest.mark.parametrize("leave", [_leave_by_break, _leave_by_close, _leave_by_dropping,
                                   _leave_unstarted])
def test_leaving_events_early_stops_its_thread(tmp_path, leave):
    # 64 MiB of letters: a trace of some 600 MiB that the thread would go on
    # converting, unread, if leaving did not stop it. Once left, the thread
    # is gone, having read little of the document.
    big = tmp_path / "big.fft"
    big.write_bytes(b"\xC1" * (64 << 20))
    threads, read = _threads(), _bytes_read()
    leave(fftfilter.events(big))
    assert _threads() == threads
    assert _bytes_read() - read < (8 << 20)


def _bytes_read():
    with open("/proc/self/io") as io_counts:
        for line in io_counts:
            if line.startswith("rchar:"):
                return int(line.split()[1])
    return 0


def test_a_path_given_is_never_taken_for_a_temporary_copy(tmp_path):
    # Only a file object large enough is copied to a temporary file, which
    # goes after the conversion; a path the caller names is left alone.
    doc = tmp_path / "keep.fft"
    shutil.copyfile(SAMPLE, doc)
    for call in (lambda: fftfilter.convert(path=os.fsencode(doc)),
                 lambda: fftfilter.convert(doc),
                 lambda: list(fftfilter.events(path=str(doc))),
                 lambda: fftfilter.looks_like_fft(path=doc),
                 lambda: fftfilter.read(path=doc)):
        call()
        assert doc.read_bytes() == SAMPLE.read_bytes()


def test_help_lists_the_submodules_alone():
    # pydoc's PACKAGE CONTENTS is what pkgutil finds in the package's
    # folder: the shared libraries beside the extension are none of it.
    listed = sorted(name for _, name, _ in pkgutil.iter_modules(fftfilter.__path__))
    assert listed == ["_native", "dask"]
    contents = pydoc.plain(pydoc.render_doc(fftfilter)).split("PACKAGE CONTENTS")[1]
    assert contents.split("CLASSES")[0].split() == ["_native", "dask"]


def test_looks_like_fft_and_codepages():
    assert fftfilter.looks_like_fft(SAMPLE) == (True, 0.0)
    assert fftfilter.looks_like_fft(SAMPLE.read_bytes()) == (True, 0.0)
    looks, share = fftfilter.looks_like_fft(b"plain ASCII text, as a text-mode transfer makes\n")
    assert not looks and share > 0.05
    assert fftfilter.looks_like_fft(b"") == (True, 0.0)
    assert 37 in fftfilter.codepages() and 500 in fftfilter.codepages()
    assert fftfilter.__version__


def naming(codepage):
    """A document that names codepage, over text bytes whose meaning differs
    between 273, 284 and 37."""
    return bytes([0x2B, 0xD1, 0x06, 0x01, 0x04, 0x65, codepage >> 8, codepage & 0xFF,
                  0xC6, 0x6A, 0x40, 0x4A])


def test_each_document_is_decoded_with_the_code_page_it_names(tmp_path):
    german = tmp_path / "german.fft"
    german.write_bytes(naming(273))
    assert fftfilter.convert(german) == "Fö Ä\n"
    assert fftfilter.convert(naming(284), codepage="auto") == "Fñ [\n"
    # A number given overrides it, 37 too.
    assert fftfilter.convert(german, codepage=37) == "F¦ ¢\n"
    assert fftfilter.convert(german, codepage=284) == "Fñ [\n"
    document = fftfilter.read(german)
    assert (document.codepage, document.codepage_source, document.text) == (273, "document",
                                                                            "Fö Ä\n")
    assert (fftfilter.read(german, codepage=500).codepage_source) == "option"
    assert (fftfilter.read(naming(37)).codepage_source) == "document"
    assert (fftfilter.read(b"\xc6").codepage, fftfilter.read(b"\xc6").codepage_source) == (
        37, "default")


def test_a_named_code_page_that_is_not_known_warns_and_decodes_with_37(tmp_path):
    unknown = tmp_path / "unknown.fft"
    unknown.write_bytes(naming(65000))
    line = ("'%s' names code page 65000, which is not a known EBCDIC code page; "
            "converted with code page 37" % unknown)
    for call in (lambda: fftfilter.convert(unknown), lambda: fftfilter.read(unknown).text):
        with pytest.warns(UserWarning) as caught:
            assert call() == "F¦ ¢\n"
        assert [str(w.message) for w in caught] == [line]
        # Told at the caller's line, not the package's.
        assert caught[0].filename == __file__
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        fftfilter.convert(unknown, codepage=37)
        list(fftfilter.events(unknown))


def test_module_is_chosen_by_argument_then_environment(monkeypatch, tmp_path):
    missing = str(tmp_path / "libnone.so")
    with pytest.raises(RuntimeError, match="libnone.so"):
        fftfilter.convert(SAMPLE, module=missing)
    monkeypatch.setenv("FFTFILTER_MODULE", missing)
    with pytest.raises(RuntimeError, match="libnone.so"):
        fftfilter.convert(SAMPLE)
    here = os.path.join(os.path.dirname(fftfilter.__file__), "libfftfilter.module.so")
    assert fftfilter.convert(SAMPLE, module=here).startswith("Sample Document")


def test_each_error_names_the_file_and_the_reason(tmp_path):
    ascii_text = tmp_path / "memo.txt"
    ascii_text.write_bytes(b"Dear reader, this memo came over in text mode.\n" * 4)
    cases = [
        (tmp_path / "missing.fft", FileNotFoundError, "missing.fft"),
        (tmp_path, IsADirectoryError, "Is a directory"),
        (ascii_text, fftfilter.NotFFTError, "force=True"),
    ]
    for source, error, words in cases:
        with pytest.raises(error) as raised:
            fftfilter.convert(source)
        assert words in str(raised.value) and str(raised.value).count(str(source)) == 1
        assert raised.value.filename == str(source)
    # A refused input converts with force, as fftconv --force does.
    assert fftfilter.convert(ascii_text, force=True) is not None


def test_an_unreadable_file_is_a_permission_error():
    # In a folder of its own that anyone may pass through: as root, the
    # conversion runs in a child that has dropped to an unprivileged user,
    # since root reads any file.
    folder = tempfile.mkdtemp()
    try:
        os.chmod(folder, 0o755)
        locked = os.path.join(folder, "locked.fft")
        with open(locked, "wb") as out:
            out.write(b"\xC1")
        os.chmod(locked, 0)
        if os.geteuid() != 0:
            outcome = _conversion_outcome(locked)
        else:
            outcome = _in_unprivileged_child(_conversion_outcome, locked)
        assert outcome[0] == "PermissionError", outcome
        assert "locked.fft" in outcome[1] and "Permission denied" in outcome[1], outcome
    finally:
        shutil.rmtree(folder)


def _limited_conversion(source, headroom):
    """The outcome of converting source with only headroom more bytes of
    address space than the process holds now."""
    with open("/proc/self/status") as status:
        size = next(int(line.split()[1]) * 1024 for line in status
                    if line.startswith("VmSize:"))
    resource.setrlimit(resource.RLIMIT_AS, (size + headroom, size + headroom))
    try:
        fftfilter.convert(source, "text", plain=True)
    except Exception as error:  # the type and the words are the result
        return type(error).__name__, str(error)
    return "converted", ""


@pytest.mark.parametrize("by_path", [True, False])
def test_running_out_of_memory_is_a_memory_error(tmp_path, by_path):
    # A result of 96 MiB with 48 MiB to spare, in a child that the limit
    # cannot harm; a path and bytes fail alike.
    document = tmp_path / "large.fft"
    document.write_bytes(b"\xC1\xC2\xC3\x40" * (24 << 20))
    source = str(document) if by_path else document.read_bytes()
    outcome = _in_child(_limited_conversion, source, 48 << 20)
    assert outcome[0] == "MemoryError", outcome
    if by_path:
        assert "large.fft" in outcome[1], outcome


def _conversion_outcome(path):
    try:
        fftfilter.convert(path)
    except Exception as error:  # noqa: BLE001 - the outcome is what is tested
        return type(error).__name__, str(error)
    return "converted", ""


def _in_unprivileged_child(call, *args):
    """call(*args) in a forked child running as nobody; its result."""
    def unprivileged():
        os.setgroups([])
        os.setresgid(NOBODY, NOBODY, NOBODY)
        os.setresuid(NOBODY, NOBODY, NOBODY)
    return _in_child(call, *args, before=unprivileged)


def _in_child(call, *args, before=lambda: None):
    """call(*args) in a forked child, after before(); its result."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:  # the child never returns into pytest
        status = 1
        try:
            os.close(read_end)
            before()
            with os.fdopen(write_end, "w") as out:
                json.dump(call(*args), out)
            status = 0
        finally:
            os._exit(status)
    os.close(write_end)
    with os.fdopen(read_end) as result:
        text = result.read()
    _, status = os.waitpid(child, 0)
    assert os.waitstatus_to_exitcode(status) == 0, "the child failed"
    return tuple(json.loads(text))


@pytest.mark.parametrize("arguments,words", [
    ({"to": "rtf"}, "unknown format 'rtf'"),
    ({"to": "pdf", "paper": "legal"}, "unknown paper 'legal'"),
    ({"line_ends": "crlf"}, "unknown line_ends 'crlf'"),
    ({"codepage": 99999}, "99999"),
    ({"codepage": 0}, "codepage 0"),
])
def test_bad_arguments_are_value_errors(arguments, words):
    with pytest.raises(ValueError, match=words):
        fftfilter.convert(SAMPLE, **arguments)


def _text_stream_of_bytes():
    """A text stream that is no io.TextIOBase, decoding the sample as it
    reads (it cannot: EBCDIC is not UTF-8)."""
    return codecs.getreader("utf-8")(open(SAMPLE, "rb"))


@pytest.mark.parametrize("arguments,words", [
    ({"source": 123}, "not int"),
    ({"source": [str(SAMPLE)]}, "not list"),
    ({"to": 5}, "not int"),
    ({"codepage": "37"}, "codepage"),
    ({"codepage": 37.0}, "codepage"),
    ({"codepage": True}, "codepage"),
    ({"line_ends": 5}, "line_ends"),
    ({"paper": 5}, "paper"),
    ({"source": lambda: open(SAMPLE)}, r"text mode; open the file in binary mode \("),
    ({"source": lambda: io.StringIO("text")}, "binary mode"),
    ({"source": _text_stream_of_bytes}, "binary mode"),
])
def test_arguments_of_the_wrong_type_are_type_errors(arguments, words):
    # For each call that takes the argument; a file object is made anew.
    for call in (fftfilter.convert, fftfilter.read, fftfilter.events, fftfilter.looks_like_fft):
        if not set(arguments) <= set(inspect.signature(call).parameters):
            continue
        given = {"source": SAMPLE, **arguments}
        if callable(given["source"]):
            given["source"] = given["source"]()
        with pytest.raises(TypeError, match=words) as raised:
            call(**given)
        assert len(str(raised.value)) < 300 and raised.value.__context__ is None


def test_a_refused_input_is_a_value_error_with_its_name_and_share(tmp_path):
    memo = tmp_path / "memo.txt"
    memo.write_bytes(b"Dear reader, this memo came over in text mode.\n" * 4)
    _, share = fftfilter.looks_like_fft(memo)
    sources = [
        ({"source": memo}, str(memo)),
        ({"path": os.fsencode(memo)}, str(memo)),
        ({"source": lambda: open(memo, "rb")}, str(memo)),
        ({"source": memo.read_bytes()}, None),
        ({"source": lambda: io.BytesIO(memo.read_bytes())}, None),
    ]
    calls = (fftfilter.convert, fftfilter.read, lambda **kw: list(fftfilter.events(**kw)))
    for given, filename in sources:
        for call in calls:
            source = given.get("source")
            kwargs = dict(given, **({"source": source()} if callable(source) else {}))
            with pytest.raises(ValueError) as raised:
                call(**kwargs)
            assert type(raised.value) is fftfilter.NotFFTError
            assert (raised.value.filename, raised.value.share) == (filename, share), given


class BytesPath:
    """An os.PathLike whose path is bytes, as a file system's own names are."""

    def __init__(self, path):
        self.path = path

    def __fspath__(self):
        return self.path


def _with_name(folder, name, body):
    """The bytes path of a file named name (bytes) in folder, holding body."""
    path = os.path.join(os.fsencode(folder), name)
    with open(path, "wb") as out:
        out.write(body)
    return path


# Each entry point that takes a path, as (call, the fftconv format it matches).
BY_PATH = {
    "convert": (lambda source=None, **kw: fftfilter.convert(source, "html", **kw).encode(), "html"),
    "read": (lambda source=None, **kw: fftfilter.read(source, **kw).raw, "json"),
    "events": (lambda source=None, **kw: [e.line for e in fftfilter.events(source, **kw)],
               "events"),
    "looks_like_fft": (lambda source=None, **kw: fftfilter.looks_like_fft(source, **kw), None),
}


def _as_fftconv_gives(fftconv, to, path):
    if to is None:
        return (True, 0.0)
    output = fftconv("-t", to, path)
    if to == "json":
        return json.loads(output)
    if to == "events":
        return output.decode().splitlines()
    return output


@pytest.mark.parametrize("entry", BY_PATH)
def test_a_name_that_is_not_utf8_is_read_by_its_bytes(tmp_path, fftconv, entry):
    # A name in Latin-1, as an old archive's are: by path= bytes, by an
    # os.PathLike of bytes and by the str os.fsdecode makes of it.
    call, to = BY_PATH[entry]
    raw = _with_name(tmp_path, b"caf\xe9.fft", SAMPLE.read_bytes())
    expected = _as_fftconv_gives(fftconv, to, raw)
    assert call(path=raw) == expected
    assert call(BytesPath(raw)) == expected
    assert call(os.fsdecode(raw)) == expected
    with pytest.raises(TypeError):
        call(SAMPLE, path=raw)
    # A missing file of such a name is a FileNotFoundError naming it.
    missing = os.path.join(os.fsencode(tmp_path), b"gone\xff.fft")
    with pytest.raises(FileNotFoundError) as raised:
        call(path=missing)
    assert os.fsencode(raised.value.filename) == missing


def test_bytes_as_the_source_stay_data_and_path_takes_a_path(tmp_path):
    raw = _with_name(tmp_path, b"a.fft", SAMPLE.read_bytes())
    assert fftfilter.convert(path=raw) == fftfilter.convert(SAMPLE)
    assert fftfilter.read(path=raw).name == os.fsdecode(raw)
    with pytest.raises(fftfilter.NotFFTError):
        fftfilter.convert(raw)  # the bytes of a path are no document
    with pytest.raises(TypeError):
        fftfilter.convert()


# Every entry point that takes a path, given one with a NUL in it: each is
# refused as open() refuses it, before anything is read or written, where the
# part before the NUL names a document that would convert.
def _nul_cases(good, out):
    cut = os.fsdecode(good) + "\0junk"
    return {
        "convert str": lambda: fftfilter.convert(cut),
        "convert Path": lambda: fftfilter.convert(pathlib.Path(cut)),
        "convert path=": lambda: fftfilter.convert(path=os.fsencode(cut)),
        "convert PathLike bytes": lambda: fftfilter.convert(BytesPath(os.fsencode(cut))),
        "convert module=": lambda: fftfilter.convert(good, module=fftfilter.module_path() + "\0x"),
        "module_path": lambda: fftfilter.module_path(fftfilter.module_path() + "\0x"),
        "read": lambda: fftfilter.read(cut),
        "events": lambda: fftfilter.events(cut),
        "looks_like_fft": lambda: fftfilter.looks_like_fft(cut),
        "looks_like_fft path=": lambda: fftfilter.looks_like_fft(path=os.fsencode(cut)),
        "convert_archive input": lambda: _archive([cut], out),
        "convert_archive folder": lambda: _archive(os.path.dirname(cut) + "\0junk", out),
        "convert_archive bytes input": lambda: _archive([os.fsencode(cut)], out),
        "convert_archive out_dir": lambda: _archive([good], str(out) + "\0junk"),
        "convert_archive module=": lambda: _archive(
            [good], out, module=fftfilter.module_path() + "\0x"),
    }


def _archive(*args, **kwargs):
    from fftfilter.dask import convert_archive
    return convert_archive(*args, **kwargs)


NUL_CASES = list(_nul_cases("a.fft", "out"))


@pytest.mark.parametrize("case", NUL_CASES)
def test_a_path_with_a_nul_is_refused_before_anything_is_done(tmp_path, case):
    folder = tmp_path / "in"
    folder.mkdir()
    good = folder / "a.fft"
    good.write_bytes(SAMPLE.read_bytes())
    out = tmp_path / "out"
    with pytest.raises(ValueError, match="embedded null byte"):
        _nul_cases(good, out)[case]()
    assert not out.exists() and sorted(os.listdir(folder)) == ["a.fft"]
