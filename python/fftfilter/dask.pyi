import os
from typing import Any, Generic, Iterable, List, Optional, Tuple, TypeVar, Union, overload

from . import CodePage

# Paths come back as they were given: str (a name that is not UTF-8 kept as
# os.fsdecode keeps it) or bytes.
P = TypeVar("P", str, bytes)

StrPath = Union[str, os.PathLike[str]]
BytesPath = Union[bytes, os.PathLike[bytes]]

DIED: str

class ArchiveSummary(Generic[P]):
    converted: int
    failed: List[Tuple[P, str]]
    skipped: int
    bytes: int
    outputs: List[P]

@overload
def convert_archive(paths_or_folder: Union[StrPath, Iterable[StrPath]], out_dir: StrPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: int = ..., module: Optional[str] = ...
                    ) -> ArchiveSummary[str]: ...
@overload
def convert_archive(paths_or_folder: Union[BytesPath, Iterable[BytesPath]], out_dir: BytesPath,
                    to: str = ..., client: Any = ..., *, codepage: CodePage = ...,
                    line_ends: str = ..., plain: bool = ..., force: bool = ...,
                    include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: int = ..., module: Optional[str] = ...
                    ) -> ArchiveSummary[bytes]: ...
@overload
def convert_archive(paths_or_folder: Union[StrPath, BytesPath, Iterable[Union[StrPath, BytesPath]]],
                    out_dir: Union[StrPath, BytesPath], to: str = ..., client: Any = ..., *,
                    codepage: CodePage = ..., line_ends: str = ..., plain: bool = ...,
                    force: bool = ..., include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: int = ..., module: Optional[str] = ...
                    ) -> ArchiveSummary[Any]: ...
