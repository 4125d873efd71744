import os
from typing import IO, Any, Generator, Literal, NamedTuple, Optional, Tuple, Union, overload

__version__: str

# The formats that convert() returns as str, and those it returns as bytes
# (md is markdown). There is no overload for a str variable: a name not
# known here is a type error, not a Union to sort out after; a name chosen
# at run time is checked by the caller and given as cast(Format, name),
# which returns Union[str, bytes].
TextFormat = Literal["text", "html", "json", "markdown", "md", "events"]
BinaryFormat = Literal["docx", "odt", "pdf"]
Format = Literal[TextFormat, BinaryFormat]
LineEnds = Literal["auto", "join", "space", "newline"]
Paper = Literal["letter", "a4"]
FORMATS: Tuple[Format, ...]

# A path: bytes name the file as the file system holds them (for a name
# that is not UTF-8). A path holding a NUL is a ValueError.
Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
# bytes as a source are the document's data; a bytes path goes as path=.
Source = Union[str, os.PathLike[str], os.PathLike[bytes], bytes, bytearray, memoryview, IO[bytes]]
# A code page number, or "auto": the one the document names, else 37.
CodePage = Union[int, Literal["auto"]]

class NotFFTError(ValueError):
    # The path refused; None for data (bytes, or a file object without a name).
    filename: Optional[str]
    # The share of the start that is neither EBCDIC text nor controls.
    share: float

def module_path(module: Optional[str] = ...) -> str: ...
# With output= the result goes to that file, and None is returned.
@overload
def convert(source: Optional[Source] = ..., to: Format = ..., *, path: Optional[Path] = ...,
            output: Path, codepage: CodePage = ..., line_ends: LineEnds = ...,
            plain: bool = ..., force: bool = ..., with_events: bool = ...,
            stop_at_breaks: bool = ..., paper: Paper = ...,
            module: Optional[str] = ...) -> None: ...
@overload
def convert(source: Optional[Source] = ..., to: TextFormat = ..., *, path: Optional[Path] = ...,
            output: None = ..., codepage: CodePage = ..., line_ends: LineEnds = ...,
            plain: bool = ..., force: bool = ..., with_events: bool = ...,
            stop_at_breaks: bool = ..., paper: Paper = ...,
            module: Optional[str] = ...) -> str: ...
@overload
def convert(source: Optional[Source], to: BinaryFormat, *, path: Optional[Path] = ...,
            output: None = ..., codepage: CodePage = ..., line_ends: LineEnds = ...,
            plain: bool = ..., force: bool = ..., with_events: bool = ...,
            stop_at_breaks: bool = ..., paper: Paper = ...,
            module: Optional[str] = ...) -> bytes: ...
@overload
def convert(source: Optional[Source] = ..., *, to: BinaryFormat, path: Optional[Path] = ...,
            output: None = ..., codepage: CodePage = ..., line_ends: LineEnds = ...,
            plain: bool = ..., force: bool = ..., with_events: bool = ...,
            stop_at_breaks: bool = ..., paper: Paper = ...,
            module: Optional[str] = ...) -> bytes: ...

class Run(NamedTuple):
    text: str
    font: int
    size: int
    attributes: Tuple[str, ...]
    page: int = ...
    tabs: Tuple[Optional[int], ...] = ...

class Paragraph:
    text: str
    page: int
    alignment: str
    indents: dict[str, int]
    line_height: int
    lines: str
    tab_stops: list[dict[str, Any]]
    table: Optional[dict[str, Any]]
    runs: list[Run]
    def __init__(self, text: str, page: int, alignment: str, indents: dict[str, int],
                 line_height: int, runs: list[Run], raw: Optional[dict[str, Any]] = ..., *,
                 lines: str = ..., tab_stops: list[dict[str, Any]] = ...,
                 table: Optional[dict[str, Any]] = ...) -> None: ...
    @property
    def raw(self) -> dict[str, Any]: ...

class Document:
    name: str
    type: dict[str, Any]
    text: str
    stats: dict[str, int]
    fonts: list[dict[str, Any]]
    tab_stops: list[dict[str, int]]
    paragraphs: list[Paragraph]
    looks_like_fft: bool
    non_fft_share: float
    codepage: int
    codepage_source: str
    @property
    def raw(self) -> dict[str, Any]: ...
    @property
    def pages(self) -> Tuple[Page, ...]: ...
    @property
    def page_count(self) -> int: ...

class Page:
    number: int
    paragraphs: list[Paragraph]
    def __init__(self, number: int, paragraphs: list[Paragraph]) -> None: ...
    @property
    def runs(self) -> list[Run]: ...

def read(source: Optional[Source] = ..., *, path: Optional[Path] = ..., codepage: CodePage = ...,
         line_ends: LineEnds = ..., plain: bool = ...,
         force: bool = ..., module: Optional[str] = ...) -> Document: ...

class Event(NamedTuple):
    name: str
    args: Tuple[Union[int, str], ...]
    line: str

def events(source: Optional[Source] = ..., *, path: Optional[Path] = ..., codepage: CodePage = ...,
           line_ends: LineEnds = ..., force: bool = ...,
           stop_at_breaks: bool = ...,
           module: Optional[str] = ...) -> Generator[Event, None, None]: ...
def codepages() -> list[int]: ...
def looks_like_fft(source: Optional[Source] = ..., *,
                   path: Optional[Path] = ...) -> Tuple[bool, float]: ...
