import os
from typing import Any, Generic, Iterable, List, Literal, Optional, Tuple, TypeVar, Union, overload

from . import CodePage

# Paths come back as they were given: str (a name that is not UTF-8 kept as
# os.fsdecode keeps it) or bytes. A str input or out_dir may be an fsspec
# URL ("zip://*.fft::file:///data/a.zip", "file:///converted"), whose files
# come back as their URLs, str.
P = TypeVar("P", str, bytes)

StrPath = Union[str, os.PathLike[str]]
BytesPath = Union[bytes, os.PathLike[bytes]]

DIED: str
SAME_PATHS: str
PARTITION_BYTES: int

class ArchiveSummary(Generic[P]):
    converted: int
    failed: List[Tuple[P, str]]
    skipped: int
    bytes: int
    outputs: List[P]
    retried: int

class ArchiveRun(Generic[P]):
    # distributed.Future each, a partition's inputs.
    futures: List[Any]
    def result(self) -> ArchiveSummary[P]: ...
    def cancel(self) -> None: ...

@overload
def convert_archive(paths_or_folder: Union[StrPath, Iterable[StrPath]], out_dir: StrPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[True] = ...
                    ) -> ArchiveSummary[str]: ...
@overload
def convert_archive(paths_or_folder: Union[BytesPath, Iterable[BytesPath]], out_dir: BytesPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[True] = ...
                    ) -> ArchiveSummary[bytes]: ...
@overload
def convert_archive(paths_or_folder: Union[StrPath, BytesPath, Iterable[Union[StrPath, BytesPath]]],
                    out_dir: Union[StrPath, BytesPath], to: str = ..., client: Any = ..., *,
                    codepage: CodePage = ..., line_ends: str = ..., plain: bool = ...,
                    force: bool = ..., include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[True] = ...
                    ) -> ArchiveSummary[Any]: ...
@overload
def convert_archive(paths_or_folder: Union[StrPath, Iterable[StrPath]], out_dir: StrPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[False]
                    ) -> ArchiveRun[str]: ...
@overload
def convert_archive(paths_or_folder: Union[BytesPath, Iterable[BytesPath]], out_dir: BytesPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[False]
                    ) -> ArchiveRun[bytes]: ...
@overload
def convert_archive(paths_or_folder: Union[StrPath, BytesPath, Iterable[Union[StrPath, BytesPath]]],
                    out_dir: Union[StrPath, BytesPath], to: str = ..., client: Any = ..., *,
                    codepage: CodePage = ..., line_ends: str = ..., plain: bool = ...,
                    force: bool = ..., include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: Optional[int] = ..., module: Optional[str] = ...,
                    progress: bool = ..., compute: Literal[False]
                    ) -> ArchiveRun[Any]: ...
