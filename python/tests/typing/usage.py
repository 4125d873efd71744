"""The package's calls in typed code, as a caller writes them: mypy --strict
finds no error here, and main() runs every line against a document, so the
stubs and what the calls return at run time agree."""

import io
import os
import pathlib
import sys
from typing import List, Optional, Tuple, Union, cast

import fftfilter
from fftfilter import Document, Event, Page, Paragraph, Run


def conversions(path: str) -> List[Union[str, bytes]]:
    text: str = fftfilter.convert(path)
    html: str = fftfilter.convert(path, "html", line_ends="newline", plain=True)
    markdown: str = fftfilter.convert(pathlib.Path(path), to="md")
    trace: str = fftfilter.convert(path, "events", codepage=500)
    docx: bytes = fftfilter.convert(path, "docx")
    odt: bytes = fftfilter.convert(path=os.fsencode(path), to="odt")
    pdf: bytes = fftfilter.convert(path, "pdf", paper="a4")
    with open(path, "rb") as file:
        json_text: str = fftfilter.convert(file, "json", with_events=True)
    from_data: bytes = fftfilter.convert(io.BytesIO(docx), "docx", force=True)
    # A format named at run time: checked by the caller, then either type.
    name = os.environ.get("FORMAT", "text")
    either: Union[str, bytes] = fftfilter.convert(path, cast(fftfilter.Format, name))
    return [text, html, markdown, trace, docx, odt, pdf, json_text, from_data, either]


def document(path: str) -> Tuple[int, List[str], List[int]]:
    doc: Document = fftfilter.read(path, codepage="auto", line_ends="join")
    first: Paragraph = doc.paragraphs[0]
    run: Run = first.runs[0]
    last: Page = doc.pages[-1]
    numbers = [page.number for page in doc.pages]
    on_last: List[str] = [p.text for p in last.paragraphs] + [r.text for r in last.runs]
    assert len(doc.pages) == doc.page_count and run.page == first.page
    share: float = doc.non_fft_share
    return len(doc.pages) + int(share), on_last, numbers


def checks(path: str) -> Tuple[bool, float, List[int], Optional[str]]:
    looks, share = fftfilter.looks_like_fft(path)
    events: List[Event] = list(fftfilter.events(path, stop_at_breaks=True))
    assert events[0].name == "user"
    named: Optional[str] = "not refused"
    try:
        fftfilter.convert(b"plain ASCII, as a text-mode transfer makes it")
    except fftfilter.NotFFTError as refused:
        named = refused.filename
        assert refused.share > 0.0
    return looks, share, fftfilter.codepages(), named


def main(path: str) -> None:
    conversions(path)
    document(path)
    checks(path)


if __name__ == "__main__":
    main(sys.argv[1])
