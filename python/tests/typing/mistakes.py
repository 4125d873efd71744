"""Calls mypy must refuse: each line holding a mistake ends with the code of
the error it is to be reported with."""

from typing import cast

import fftfilter

text: bytes = fftfilter.convert("a.fft")  # error: assignment
html: bytes = fftfilter.convert("a.fft", "html")  # error: assignment
docx: str = fftfilter.convert("a.fft", "docx")  # error: assignment
odt: str = fftfilter.convert("a.fft", to="odt")  # error: assignment
pdf: str = fftfilter.convert("a.fft", "pdf")  # error: assignment
fftfilter.convert("a.fft", "rtf")  # error: call-overload
fftfilter.convert("a.fft", "pdf", paper="legal")  # error: call-overload
fftfilter.convert("a.fft", to="dcox")  # error: call-overload
fftfilter.convert("a.fft", line_ends="crlf")  # error: call-overload
fftfilter.convert("a.fft", codepage="37")  # error: call-overload
fftfilter.read("a.fft", line_ends="lf")  # error: arg-type
fftfilter.read(123)  # error: arg-type
pages: int = fftfilter.read("a.fft").pages  # error: assignment
chosen: bytes = fftfilter.convert("a.fft", cast(fftfilter.Format, "odt"))  # error: assignment
