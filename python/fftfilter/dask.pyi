import os
from typing import Any, Iterable, List, Optional, Tuple, Union

class ArchiveSummary:
    converted: int
    failed: List[Tuple[str, str]]
    skipped: int
    bytes: int
    outputs: List[str]

def convert_archive(paths_or_folder: Union[str, os.PathLike[str], Iterable[Union[str, os.PathLike[str]]]],
                    out_dir: Union[str, os.PathLike[str]], to: str = ..., client: Any = ..., *,
                    codepage: int = ..., line_ends: str = ..., plain: bool = ...,
                    force: bool = ..., include: Iterable[str] = ..., skip_existing: bool = ...,
                    partition_size: int = ..., module: Optional[str] = ...) -> ArchiveSummary: ...
