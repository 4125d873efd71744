"""Read IBM DCA Final-Form Text documents from Python.

The conversions are those of ``fftconv``: the same filter module
(``libfftfilter.module.so``, found beside this package, or named by the
``FFTFILTER_MODULE`` environment variable or a ``module=`` argument), the
same formats and options, the same bytes. Every conversion releases the
GIL and runs in a filter instance of its own, so threads convert at once.

>>> import fftfilter
>>> text = fftfilter.convert("letter.fft")
>>> doc = fftfilter.read("letter.fft")
>>> [p.text for p in doc.paragraphs]
"""

from __future__ import annotations

import gc
import io
import os
import re
import tempfile
import warnings
import weakref
from dataclasses import dataclass, field
from typing import Any, Generator, Literal, NamedTuple, Optional, Tuple, Union

from . import _native
from ._native import NotFFTError, __version__

__all__ = [
    "convert", "read", "events", "codepages", "looks_like_fft", "module_path",
    "Document", "Page", "Paragraph", "Run", "Event", "NotFFTError", "FORMATS", "__version__",
    "Format", "TextFormat", "BinaryFormat", "LineEnds", "Paper",
]

#: The output formats, as fftconv names them; docx, odt and pdf are bytes.
FORMATS = ("text", "html", "json", "markdown", "docx", "odt", "pdf", "events")
#: The names to= takes, for annotations: convert() returns str for a
#: TextFormat (md is markdown) and bytes for a BinaryFormat.
TextFormat = Literal["text", "html", "json", "markdown", "md", "events"]
BinaryFormat = Literal["docx", "odt", "pdf"]
Format = Literal[TextFormat, BinaryFormat]
#: The names line_ends= takes.
LineEnds = Literal["auto", "join", "space", "newline"]
#: The names paper= takes (pdf's paper).
Paper = Literal["letter", "a4"]
_BINARY_FORMATS = ("docx", "odt", "pdf")


def module_path(module: Optional[str] = None) -> str:
    """The filter module a conversion loads: module if given, else
    $FFTFILTER_MODULE, else the package's own copy of libfftfilter.so
    (libfftfilter.module.so: a name that help() and pkgutil do not take for
    a submodule's). Raises ValueError for a path with a NUL in it."""
    if module:
        path = os.fspath(module)
        _fspath(path, "module")
        return path
    env = os.environ.get("FFTFILTER_MODULE")
    if env:
        return env
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "libfftfilter.module.so")


def _fspath(path: Any, what: str = "path") -> bytes:
    """A path (str, bytes or os.PathLike) as the bytes the system names the
    file by (os.fsencode: a str's undecodable bytes come back as they were).
    A NUL would end the name early, so a path holding one is refused, as
    open() refuses it."""
    raw = os.fsencode(path)
    if b"\0" in raw:
        raise ValueError("embedded null byte in the %s %r" % (what, os.fsdecode(raw)))
    return raw


def _source(source: Any, path: Any = None) -> Tuple[Optional[bytes], Optional[bytes], bytes]:
    """(path, data, name) for a path, bytes-like object or binary file, or
    for path= (a str, bytes or os.PathLike path). Paths and names are bytes,
    as the file system holds them."""
    if path is not None:
        if source is not None:
            raise TypeError("give either a source or path=, not both")
        raw = _fspath(path)
        return raw, None, raw
    if source is None:
        raise TypeError("a source (a path, bytes or a binary file object) or path= is needed")
    if isinstance(source, (str, os.PathLike)):
        raw = _fspath(source)
        return raw, None, raw
    if isinstance(source, bytes):
        return None, source, b"<bytes>"
    if isinstance(source, (bytearray, memoryview)):
        return None, bytes(source), b"<bytes>"
    read = getattr(source, "read", None)
    if callable(read):
        if isinstance(source, io.TextIOBase):
            raise _text_mode(source)
        name = getattr(source, "name", None)
        spooled, data = _file_object(source, read)
        return (None if spooled is None else os.fsencode(spooled), data,
                os.fsencode(name) if isinstance(name, str) else b"<file>")
    raise TypeError("source must be a path, bytes or a binary file object, not %s"
                    % type(source).__name__)


def _text_mode(source: Any) -> TypeError:
    return TypeError("the file object %r is opened in text mode; open the file in binary "
                     "mode (\"rb\")" % (source,))


def _refused_name(source: Any, path: Any) -> Optional[str]:
    """What a NotFFTError names as its filename: the path given, or a file
    object's name; None for data."""
    if path is not None or isinstance(source, (str, os.PathLike)):
        return os.fsdecode(path if path is not None else source)
    name = getattr(source, "name", None)
    return name if isinstance(name, str) and hasattr(source, "read") else None


# A file object's bytes are read a chunk at a time: up to _SPOOL_FROM of them
# into one buffer, given to the conversion as bytes; a larger file's into a
# temporary file (in TMPDIR, else /tmp), converted as a path and removed
# after, so that a large file object is never held in memory.
_CHUNK = 1 << 20
_SPOOL_FROM = 16 << 20


def _file_object(source: Any, read: Any) -> Tuple[Optional[str], Optional[bytes]]:
    """(path of the temporary file, None) or (None, the bytes) for a file
    object, read from where it stands to its end."""
    buffer = bytearray()
    while True:
        try:
            chunk = read(_CHUNK)
        except UnicodeDecodeError:
            # A text stream of another kind decoding the document's bytes:
            # raised outside this block, as the decoding error (which holds
            # all the bytes it read) is no part of the story.
            chunk = None
        if not isinstance(chunk, (bytes, bytearray, memoryview)):
            raise _text_mode(source)
        if not chunk:
            return None, bytes(buffer)
        buffer += chunk
        if len(buffer) >= _SPOOL_FROM:
            return _spool(buffer, read), None


def _spool(head: bytearray, read: Any) -> str:
    spool = tempfile.NamedTemporaryFile(prefix="fftfilter-", suffix=".fft", delete=False)
    try:
        with spool:
            spool.write(head)
            head.clear()
            while True:
                chunk = read(_CHUNK)
                if not chunk:
                    return spool.name
                spool.write(chunk)
    except BaseException:
        _remove(spool.name)
        raise


def _remove(spooled: Union[str, bytes, None]) -> None:
    if spooled is not None:
        try:
            os.unlink(spooled)
        except OSError:
            pass


def _spooled(source: Any, path: Optional[bytes]) -> Optional[bytes]:
    """The temporary file _source made for a file object, if it made one
    (never a path the caller gave, as source or as path=)."""
    if path is None or source is None or isinstance(source, (str, bytes, os.PathLike)):
        return None
    return path


def _format(to: str) -> str:
    if not isinstance(to, str):
        raise TypeError("to must be a format name (%s), not %s"
                        % (", ".join(FORMATS), type(to).__name__))
    if to == "md":
        return "markdown"
    if to not in FORMATS:
        raise ValueError("unknown format %r (%s)" % (to, ", ".join(FORMATS)))
    return to


#: What codepage= takes: a code page number, or "auto" for the one the
#: document names (37 when it names none, or one that is not known).
CodePage = Union[int, Literal["auto"]]


def convert(source: Any = None, to: str = "text", *, path: Any = None, output: Any = None,
            codepage: CodePage = "auto", line_ends: str = "auto", plain: bool = False,
            force: bool = False, with_events: bool = False, stop_at_breaks: bool = False,
            paper: str = "letter", module: Optional[str] = None) -> Union[str, bytes, None]:
    """Converts one document, as ``fftconv -t TO`` does.

    source: a path (str or os.PathLike, whose path may be bytes; read
    through the file, never whole into memory), bytes (read where they
    are) or memoryview (the document's data), or a binary file object (read
    from where it stands to its end: up to 16 MiB into memory, more into a
    temporary file in TMPDIR, removed after).
    path: in place of source, a path as str, bytes or os.PathLike, for a
    name that is not UTF-8 (bytes as source are data, not a path).
    to: text, html, json, markdown (md), docx, odt, pdf or events. The
    text formats return str, docx, odt and pdf bytes.
    output: a path (str, bytes or os.PathLike) to write the result to, as
    ``fftconv -o OUTPUT``, instead of returning it (None is returned): the
    result streams to the file and is never held in memory. The file
    appears complete or not at all: a new file beside it is renamed over a
    regular file there once the conversion is done, and a failure leaves
    the old file as it was and no new one. Refused, before anything is
    written: the input itself (ValueError), a folder (IsADirectoryError),
    a folder that is not there (FileNotFoundError; none is made). A device
    or a FIFO (/dev/null) is written in place.
    codepage: the EBCDIC code page of the text (see codepages()), or
    "auto": the one the document names, else 37. A document that names a
    code page that is not known is converted with 37, with a UserWarning
    naming it and the number.
    line_ends: auto, join, space or newline, as fftconv's --line-ends.
    plain: ASCII for the no-break hyphen and spaces (text, json, html).
    force: convert an input that does not look like Final-Form Text.
    with_events: json adds the list of events; stop_at_breaks: each read
    ends at a paragraph break (as --stop-at-breaks).
    paper: pdf's paper, letter or a4 (as --paper).

    Raises FileNotFoundError, PermissionError, IsADirectoryError (OSError
    for other read failures) with the file as filename, NotFFTError (a
    ValueError, with filename and share) for an input that is not
    Final-Form Text, ValueError for a bad value (a path with a NUL in it
    among them), TypeError for an argument of the wrong type (a file object
    in text mode among them) and for both source and path or neither,
    MemoryError when the result does not fit in memory. Ctrl-C stops a
    long conversion at once (KeyboardInterrupt), leaving nothing behind.
    """
    result, warning = _converted(source, to, path, codepage, line_ends, plain, force,
                                 with_events, stop_at_breaks, module, output, paper=paper)
    _warn(warning)
    return result


def _converted(source: Any, to: str, path: Any, codepage: CodePage, line_ends: str, plain: bool,
               force: bool, with_events: bool, stop_at_breaks: bool, module: Optional[str],
               output: Any = None, document: bool = False,
               paper: str = "letter") -> Tuple[Any, str]:
    """(the result of convert(), its warning line or ""); the result is
    None when it went to the file output, and with document the json
    output's object as the extension makes it for read(): dicts and lists
    as json.loads makes them, but each run a Run and each paragraph a
    Paragraph, the values they hold alike shared."""
    to = _format(to)
    target = None if output is None else _fspath(output, "output")
    file, data, name = _source(source, path)
    try:
        options = _native.options(_module(module), to, _codepage(codepage),
                                  _line_ends(line_ends), plain=bool(plain), force=bool(force),
                                  with_events=bool(with_events),
                                  stop_at_breaks=bool(stop_at_breaks), paper=_paper(paper))
        if target is not None:
            return None, _native.convert_to_path(options, file, data, name, target)
        if document:
            return _native.read_document(options, file, data, name, Run, Paragraph)
        return _native.convert(options, file, data, name, to not in _BINARY_FORMATS)
    except NotFFTError as refused:
        refused.filename = _refused_name(source, path)
        raise
    finally:
        _remove(_spooled(source, file))


def _module(module: Optional[str]) -> bytes:
    return _fspath(module_path(module), "module")


def _codepage(codepage: CodePage) -> Optional[int]:
    """The code page number asked for; None for "auto"."""
    if codepage == "auto":
        return None
    if isinstance(codepage, bool) or not isinstance(codepage, int):
        raise TypeError('codepage must be a code page number such as 37, or "auto", not %r'
                        % (codepage,))
    if not 0 < codepage < 2**32:
        raise ValueError("codepage %d is no code page number" % codepage)
    return codepage


def _name(value: str, what: str, names: str) -> str:
    """value, the name of one of a few choices (checked by the extension),
    when it is a str at all; a TypeError saying which names what takes
    otherwise."""
    if not isinstance(value, str):
        raise TypeError("%s must be %s, not %s" % (what, names, type(value).__name__))
    return value


def _line_ends(line_ends: str) -> str:
    return _name(line_ends, "line_ends", "auto, join, space or newline")


def _paper(paper: str) -> str:
    return _name(paper, "paper", "letter or a4")


def _warn(warning: str) -> None:
    """Tells a conversion's warning line (a code page the document names
    that is not known) as a UserWarning, at the line that called the
    package's function that calls this."""
    if warning:
        warnings.warn(warning, UserWarning, stacklevel=3)


class Run(NamedTuple):
    """Text of one look within a paragraph, on one page; in a table's
    paragraph, tabs names the column each tab of the text starts."""
    text: str
    font: int
    size: int
    attributes: Tuple[str, ...]
    page: int = 1
    tabs: Tuple[Optional[int], ...] = ()


class Paragraph:
    """One paragraph: its text, layout and runs (the json format's).

    Compact, as a document may hold millions: its indents and runs are
    made into a dict and a list when first asked for, and raw (the json
    object) is made from the fields each time it is asked for."""

    __slots__ = ("text", "page", "alignment", "_indents", "line_height", "lines", "tab_stops",
                 "table", "_runs")

    def __init__(self, text: str, page: int, alignment: str, indents: Any, line_height: int,
                 runs: Any, raw: Optional[dict] = None, *, lines: str = "joined",
                 tab_stops: Any = (), table: Optional[dict] = None) -> None:
        # raw is accepted for the old signature; it is always made from the
        # fields, which hold all of it.
        self.text = text
        self.page = page
        self.alignment = alignment
        self._indents = indents  # a dict, or (key, value, ...) pairs shared by many
        self.line_height = line_height
        self.lines = lines  # "kept" or "joined"
        self.tab_stops = tab_stops  # a list of stops, shared by the paragraphs that hold it
        self.table = table  # {"columns": [...]}, or None
        self._runs = runs  # a list, a tuple of runs, or one run

    @property
    def indents(self) -> dict:
        indents = self._indents
        if not isinstance(indents, dict):
            indents = self._indents = dict(zip(indents[::2], indents[1::2]))
        return indents

    @indents.setter
    def indents(self, value: dict) -> None:
        self._indents = value

    @property
    def runs(self) -> list:
        runs = self._runs
        if not isinstance(runs, list):
            runs = self._runs = [runs] if type(runs) is Run else list(runs)
        return runs

    @runs.setter
    def runs(self, value: list) -> None:
        self._runs = value

    @property
    def raw(self) -> dict:
        """The paragraph's object in the json format."""
        raw = {"page": self.page, "alignment": self.alignment}
        raw.update(self.indents)
        raw["lineHeight"] = self.line_height
        raw["lines"] = self.lines
        raw["tabStops"] = list(self.tab_stops)
        if self.table is not None:
            raw["table"] = self.table
        raw["runs"] = [_raw_run(run) for run in self.runs]
        return raw

    def _fields(self) -> tuple:
        return (self.text, self.page, self.alignment, self.indents, self.line_height, self.lines,
                list(self.tab_stops), self.table, self.runs)

    def __eq__(self, other: object) -> bool:
        if other.__class__ is not self.__class__:
            return NotImplemented
        return self._fields() == other._fields()  # type: ignore[attr-defined]

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        return ("Paragraph(text=%r, page=%r, alignment=%r, indents=%r, line_height=%r, "
                "lines=%r, tab_stops=%r, table=%r, runs=%r)" % self._fields())


def _raw_run(run: Run) -> dict:
    raw: dict = {"page": run.page, "font": run.font, "size": run.size}
    for attribute in run.attributes:
        raw[attribute] = True
    raw["text"] = run.text
    if run.tabs:
        raw["tabs"] = list(run.tabs)
    return raw


@dataclass
class Document:
    """The content of one document, as the json format gives it."""
    name: str
    type: dict
    text: str
    stats: dict
    fonts: list
    tab_stops: list
    paragraphs: list
    looks_like_fft: bool
    non_fft_share: float
    # The code page the text was decoded with, and where it came from:
    # "document", "option" (codepage= a number) or "default" (37).
    codepage: int = 37
    codepage_source: str = "default"
    # The json object but its paragraphs, in its order (paragraphs: None).
    _head: dict = field(default_factory=dict, repr=False, compare=False)

    @property
    def page_count(self) -> int:
        """The number of pages."""
        return int(self.stats.get("pages", 0))

    @property
    def pages(self) -> Tuple["Page", ...]:
        """The pages, first to last: page n is pages[n - 1], a page with
        nothing on it has no paragraphs. Made when first asked for."""
        pages = self.__dict__.get("_pages")
        if pages is None:
            pages = self.__dict__["_pages"] = _pages(self.paragraphs, self.page_count)
        return pages

    @property
    def raw(self) -> dict:
        """The document's object in the json format, made when first asked
        for (its paragraphs' objects from the paragraphs)."""
        raw = self.__dict__.get("_raw")
        if raw is None:
            raw = {key: [p.raw for p in self.paragraphs] if key == "paragraphs" else value
                   for key, value in self._head.items()}
            self.__dict__["_raw"] = raw
        return raw


class Page:
    """One page: its number (from 1) and the paragraphs that have a run on
    it, whole and in order. A paragraph that goes on past a page end is on
    both pages, the same object as in Document.paragraphs; runs gives only
    the runs on this page."""

    __slots__ = ("number", "paragraphs")

    def __init__(self, number: int, paragraphs: list) -> None:
        self.number = number
        self.paragraphs = paragraphs

    @property
    def runs(self) -> list:
        """The runs on this page, of every paragraph on it, in order."""
        return [run for paragraph in self.paragraphs for run in paragraph.runs
                if run.page == self.number]

    def __repr__(self) -> str:
        return "Page(number=%r, paragraphs=<%d>)" % (self.number, len(self.paragraphs))


def _pages(paragraphs: list, count: int) -> Tuple[Page, ...]:
    """The pages of paragraphs: at least count of them, and as many as the
    last page a run is on."""
    on: list = [[] for _ in range(count)]
    for paragraph in paragraphs:
        runs = paragraph._runs  # not made into a list for this
        if type(runs) is Run:
            numbers: Any = (runs.page,)
        else:
            numbers = sorted({run.page for run in runs}) or (paragraph.page,)
        for number in numbers:
            while len(on) < number:
                on.append([])
            if number > 0:
                on[number - 1].append(paragraph)
    return tuple(Page(number, held) for number, held in enumerate(on, 1))


def read(source: Any = None, *, path: Any = None, codepage: CodePage = "auto",
         line_ends: str = "auto", plain: bool = False, force: bool = False,
         module: Optional[str] = None) -> Document:
    """Reads one document into a Document: pages, paragraphs (text,
    alignment, indents, runs with their attributes, font and size), fonts,
    tab_stops, stats and text, the same content as the json format.
    Arguments and errors as for convert().

    A paragraph takes some 200 bytes and its text; raw is made only when
    asked for."""
    # Millions of objects at once: the collector would go over them again
    # and again as they are made, though none can be garbage yet.
    collecting = gc.isenabled()
    gc.disable()
    try:
        raw, warning = _converted(source, "json", path, codepage, line_ends, plain, force, False,
                                  False, module, document=True)
    finally:
        if collecting:
            gc.enable()
    _warn(warning)
    paragraphs = raw.get("paragraphs", [])
    head = dict(raw)
    if "paragraphs" in head:
        head["paragraphs"] = None
    return Document(name=raw.get("path", ""), type=raw.get("type", {}), text=raw.get("text", ""),
                    stats=raw.get("stats", {}), fonts=raw.get("fonts", []),
                    tab_stops=raw.get("tabStops", []), paragraphs=paragraphs,
                    looks_like_fft=raw.get("looksLikeFft", True),
                    non_fft_share=raw.get("nonFftShare", 0.0), codepage=raw.get("codePage", 37),
                    codepage_source=raw.get("codePageSource", "default"), _head=head)


class Event(NamedTuple):
    """One line of the events format: its first word (char, break, read, ...),
    the fields after it (numbers as int, "->" and words as str, a quoted
    name as its text: open's type name "IBM DCA/Final Form Text" is one
    field), and the line itself."""
    name: str
    args: Tuple[Union[int, str], ...]
    line: str


def _field(word: str) -> Union[int, str]:
    try:
        return int(word, 0)
    except ValueError:
        return word


# A quoted field of an event line (the type name of open): its bytes
# between double quotes, each '"', '\\' and byte outside 0x20-0x7E written
# as \xHH. A quote inside is thus never bare, so the field ends at the next
# one; \xHH gives back the character of code HH, so that quoting the field
# again gives the line's bytes.
_QUOTED = re.compile(r'"([^"]*)"')
_ESCAPE = re.compile(r"\\x([0-9A-Fa-f]{2})")


def _unquoted(text: str) -> str:
    return _ESCAPE.sub(lambda escape: chr(int(escape.group(1), 16)), text)


def _event(line: str) -> Event:
    """The Event of one line: its words split at single spaces, a quoted
    field kept whole (as its unquoted text, never a number)."""
    if '"' not in line:
        words = line.split(" ")
        return Event(words[0], tuple(_field(w) for w in words[1:]), line)
    fields: list = []
    at = 0
    for quoted in _QUOTED.finditer(line):
        fields += [_field(w) for w in line[at:quoted.start()].split(" ") if w]
        fields.append(_unquoted(quoted.group(1)))
        at = quoted.end()
    fields += [_field(w) for w in line[at:].split(" ") if w]
    return Event(fields[0], tuple(fields[1:]), line)


def events(source: Any = None, *, path: Any = None, codepage: CodePage = "auto",
           line_ends: str = "auto", force: bool = False, stop_at_breaks: bool = False,
           module: Optional[str] = None) -> Generator[Event, None, None]:
    """The module's calls and the host's results for one document, as Event
    tuples in the order of ``fftconv -t events``. Streamed: a thread of its
    own converts the document ahead of the reader by a few chunks at most,
    so a document of any size is traced in little memory; leaving the loop
    early, close() or dropping the iterator stops that thread at once.
    Arguments as for convert(); a bad argument is raised at the call, other
    errors (as for convert()) when reached."""
    file, data, name = _source(source, path)
    try:
        options = _native.options(_module(module), "events", _codepage(codepage),
                                  _line_ends(line_ends), force=bool(force),
                                  stop_at_breaks=bool(stop_at_breaks))
        stream = _native.EventStream(options, file, data, name)
    except BaseException:
        _remove(_spooled(source, file))
        raise
    iterator = _iterate(stream, _refused_name(source, path))
    spooled = _spooled(source, file)
    if spooled is not None:
        # The temporary file goes with the iterator (were its thread still
        # to open it then, it would find nothing, for no reader).
        weakref.finalize(iterator, _remove, spooled)
    return iterator


def _iterate(stream: Any, filename: Optional[str]) -> Generator[Event, None, None]:
    # Leaving the loop early, closing the iterator or dropping it closes the
    # stream: its thread stops reading the document and ends at once.
    try:
        while True:
            try:
                chunk = stream.next()
            except NotFFTError as refused:
                refused.filename = filename
                raise
            if chunk is None:
                return
            for line in chunk.splitlines():
                yield _event(line)
    finally:
        stream.close()


def codepages() -> list:
    """The EBCDIC code page numbers fftconv is tested with (any IBMnnn code
    page iconv knows is accepted)."""
    return list(_native.codepages())


def looks_like_fft(source: Any = None, *, path: Any = None) -> Tuple[bool, float]:
    """(whether the input looks like Final-Form Text, the share of its first
    64 KiB that is neither EBCDIC text nor controls), as fftconv decides
    before converting. source and path as for convert()."""
    file, data, _ = _source(source, path)
    if file is not None:
        try:
            return _native.looks_like_fft_file(file)
        finally:
            _remove(_spooled(source, file))
    return _native.looks_like_fft(data)
