#!/usr/bin/env python3
"""The sample's HTML page as a real browser sees it.

Converts samples/sample.fft with `fftconv -t html`, has a headless
Chromium parse the page (--dump-dom) and checks the document it built, then
takes a screenshot.

    html_page_test.py --fftconv PATH --sample PATH
                      [--chromium PATH] [--screenshot PNG]

Chromium is --chromium, else $FFT_CHROMIUM, else chromium on PATH. The
screenshot goes to PNG (900 x 1000 pixels), or into a temporary directory.
Exit status 0 when every check passes, 1 otherwise.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path

WINDOW = (900, 1000)


class Page(HTMLParser):
    """The parts of a document the checks look at."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []  # (tag, attributes) in document order
        self.title = ""
        self.paragraphs = []  # the text of each <p>
        self._in_title = False
        self._in_p = False

    def handle_starttag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))
        if tag == "title":
            self._in_title = True
        elif tag == "p":
            self._in_p = True
            self.paragraphs.append("")

    def handle_endtag(self, tag):
        if tag == "title":
            self._in_title = False
        elif tag == "p":
            self._in_p = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data
        elif self._in_p:
            self.paragraphs[-1] += data

    def count(self, tag):
        return sum(1 for t, _ in self.tags if t == tag)

    def with_style(self, text):
        return [a for t, a in self.tags if t == "p" and text in a.get("style", "")]


def find_chromium(given):
    for candidate in (given, os.environ.get("FFT_CHROMIUM"), shutil.which("chromium")):
        if candidate:
            return candidate
    sys.exit("html_page_test: no Chromium (give --chromium or set FFT_CHROMIUM)")


def run_chromium(chromium, profile, *args):
    command = [
        chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        f"--user-data-dir={profile}",
    ]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses to run as root otherwise
    result = subprocess.run(command + list(args), capture_output=True, timeout=90)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode(errors="replace"))
        sys.exit(f"html_page_test: chromium exited with {result.returncode}")
    return result.stdout.decode("utf-8")


def png_size(path):
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


class Checks:
    def __init__(self):
        self.failures = 0

    def expect(self, what, actual, expected):
        if actual != expected:
            print(f"FAIL {what}: got {actual!r}, expected {expected!r}")
            self.failures += 1


def check_source(checks, source):
    lowered = source.lower()
    checks.expect("a UTF-8 page", '<meta charset="utf-8">' in lowered, True)
    for marker in ("<script", "src=", "href=", "url(", "@import"):
        checks.expect(f"no {marker!r} (no scripts, no external resources)",
                      marker in lowered, False)


def check_dom(checks, page):
    # What samples/make_sample.py puts in the sample, as the page shows it.
    checks.expect("title", page.title, "sample.fft")
    checks.expect("scripts", page.count("script"), 0)
    # Seven paragraph ends, and the page end splits the seventh paragraph.
    checks.expect("paragraphs", len(page.paragraphs), 8)
    checks.expect("page separators", [a.get("class") for t, a in page.tags if t == "hr"],
                  ["page-end"])
    checks.expect("emphasis (the heading)", page.count("b"), 1)
    checks.expect("underscore (the special characters)", page.count("u"), 1)
    checks.expect("overstrike (not in the sample)", page.count("s"), 0)
    checks.expect("superscripts", page.count("sup"), 2)
    checks.expect("heading", page.paragraphs[0], "Sample Document")
    # The line end joins the lines; the tabs go to the next multiple of 5
    # columns (28 -> 30, 35 -> 40), the stops all lying before them.
    checks.expect("tab filling", page.paragraphs[1],
                  "Plain text,  two spaces.Item  Price     Note")
    checks.expect("special characters", page.paragraphs[4],
                  "Special\u00a0chars\u2011here\u00ad")
    checks.expect("indented paragraph (stop 1008 twips)",
                  len(page.with_style("margin-left:50.4pt")), 1)
    checks.expect("justified paragraph", len(page.with_style("text-align:justify")), 1)
    checks.expect("font of the paragraphs", {a.get("class") for t, a in page.tags if t == "p"},
                  {"font-1"})


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fftconv", required=True, help="the fftconv program")
    parser.add_argument("--sample", required=True, help="samples/sample.fft")
    parser.add_argument("--chromium")
    parser.add_argument("--screenshot", help="where to keep the screenshot")
    args = parser.parse_args()
    chromium = find_chromium(args.chromium)

    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="fft-browser-") as temp:
        temp = Path(temp)
        html = temp / "sample.html"
        subprocess.run([args.fftconv, "-q", "-t", "html", "-o", str(html), args.sample],
                       check=True)
        check_source(checks, html.read_text(encoding="utf-8"))

        url = html.as_uri()
        page = Page()
        page.feed(run_chromium(chromium, temp / "profile-dom", "--dump-dom", url))
        check_dom(checks, page)

        shot = Path(args.screenshot) if args.screenshot else temp / "sample-html.png"
        shot.parent.mkdir(parents=True, exist_ok=True)
        run_chromium(chromium, temp / "profile-shot", f"--screenshot={shot}",
                     f"--window-size={WINDOW[0]},{WINDOW[1]}", "--hide-scrollbars", url)
        checks.expect("screenshot size", png_size(shot), WINDOW)

    if checks.failures:
        print(f"{checks.failures} check(s) failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
