#!/usr/bin/env python3
"""The sample's HTML page in a real browser.

Converts samples/sample.fft with `fftconv -t html` (the real module), then
has headless Chromium
  - load the page and dump its DOM: title, paragraphs and their text, the
    attribute elements the sample uses, the page separator, no script;
  - load a copy with a measuring script added: the page keeps 10 characters
    per inch, so tabbed text and indents sit at their columns, and with
    --line-ends newline the line after each <br> starts at the left indent;
  - convert it again with --stop-at-breaks: only the justification that one
    paragraph left to the next is lost;
  - print it: the page separator starts a new sheet;
  - take a screenshot;
  - convert the layout document (layout_document.py, beside this test) and
    measure it: amounts on a decimal stop have their points in one column,
    counts on a right stop end at it, three identical list items hang at the
    same indent, and the lines of an 18-point heading over a 12-point line
    height do not overlap, nor do its letters.

    html_page_test.py --fftconv PATH [--chromium PATH] [--sample PATH]
                      [--screenshot PATH] [--layout-screenshot PATH]

Chromium is --chromium, else $FFT_CHROMIUM, else chromium on PATH. The
screenshot is kept at --screenshot (docs/sample-html.png is made this way),
and one of the layout document at --layout-screenshot (docs/layout-html.png).
Installs nothing; exit status 0 when every check passed.
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
from html.parser import HTMLParser
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
import layout_document  # noqa: E402  (beside this file)

ROOT = Path(__file__).resolve().parents[2]
WINDOW = (900, 1000)
COLUMN_PX = 9.6  # 0.1 in at 96 CSS pixels per inch

# The sample's paragraphs as fftconv writes them by default (--line-ends
# space): a line end inside a paragraph separates words as a space does,
# a word hyphenated at a line end is joined again, and tabs are spaces up
# to the next stop.
EXPECTED_PARAGRAPHS = [
    "Sample Document",
    "Each line of this paragraph ends after its last word.  The next line goes on without a"
    " blank, as the formatter left it.",
    "Item   Price Note",
    "Indented paragraph wraps here.",
    "MOVE 0 TO TOTAL ADD PRICE TO TOTAL DISPLAY TOTAL",
    "E = mc2 xnm",
    "Special\u00a0chars-here\u00ad",
    "This paragraph is justified and spaced wider; its lines are long enough to be"
    " hyphen\u00adated, so the browser fills each line to the margin.",
    "This second paragraph is justified as well, since the alignment holds until it is set"
    " back.",
    "Last page",
    "The end.",
]
JUSTIFIED = EXPECTED_PARAGRAPHS[7:9]

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}


class Node:
    def __init__(self, tag, attrs):
        self.tag = tag
        self.attrs = dict(attrs)
        self.children = []

    def text(self):
        return "".join(c if isinstance(c, str) else c.text() for c in self.children)

    def all(self, tag):
        for c in self.children:
            if isinstance(c, Node):
                if c.tag == tag:
                    yield c
                yield from c.all(tag)


class TreeBuilder(HTMLParser):
    def __init__(self):
        super().__init__()
        self.root = Node("#document", [])
        self.stack = [self.root]

    def handle_starttag(self, tag, attrs):
        node = Node(tag, attrs)
        self.stack[-1].children.append(node)
        if tag not in VOID:
            self.stack.append(node)

    def handle_endtag(self, tag):
        for i in range(len(self.stack) - 1, 0, -1):
            if self.stack[i].tag == tag:
                del self.stack[i:]
                return

    def handle_data(self, data):
        self.stack[-1].children.append(data)


def parse(html):
    builder = TreeBuilder()
    builder.feed(html)
    builder.close()
    return builder.root


# Added to a copy of the page only: where the browser put a few characters,
# in CSS pixels from the left edge of the body's content.
MEASURE = """<script>
(function () {
  var left = document.body.getBoundingClientRect().left
      + parseFloat(getComputedStyle(document.body).paddingLeft);
  function at(needle) {
    var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walk.nextNode(); n; n = walk.nextNode()) {
      var i = n.data.indexOf(needle);
      if (i < 0) continue;
      var r = document.createRange();
      r.setStart(n, i);
      r.setEnd(n, i + 1);
      return r.getBoundingClientRect().left - left;
    }
    return null;
  }
  var out = {};
  ["Document", "Item", "Price", "Note", "Indented", "wraps", "ADD"].forEach(function (w) {
    out[w] = at(w);
  });
  var pre = document.createElement("pre");
  pre.id = "measured";
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""

# Expected columns of the first character of each measured word. The tab
# stops are a left one at column 8 and a centre one at 16, counted from 1:
# "Note" is centred on the second.
EXPECTED_COLUMNS = {"Document": 7, "Item": 0, "Price": 7, "Note": 13, "Indented": 7}
# With --line-ends newline each line end is a <br>: the line after it starts
# at the paragraph's left indent (the indented paragraph's second line at
# its indent, the listing's lines at the margin).
EXPECTED_NEWLINE_COLUMNS = {"Indented": 7, "wraps": 7, "ADD": 0}


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, what, detail=""):
        if ok:
            self.passed += 1
            print(f"ok: {what}")
        else:
            self.failed += 1
            print(f"FAIL: {what}" + (f": {detail}" if detail else ""))


class Browser:
    def __init__(self, executable, work):
        self.executable = executable
        self.work = work
        self.runs = 0
        # Chromium writes caches and settings under these; keep them here.
        self.env = dict(os.environ)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
            path = work / var.lower()
            path.mkdir(exist_ok=True)
            self.env[var] = str(path)

    def run(self, page, *args):
        self.runs += 1
        profile = self.work / f"profile-{self.runs}"  # a new, empty profile each run
        profile.mkdir()
        command = [self.executable, "--headless", "--disable-gpu", "--disable-quic",
                   "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync",
                   f"--user-data-dir={profile}"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command += [*args, page.as_uri()]
        done = subprocess.run(command, capture_output=True, text=True, timeout=120, env=self.env,
                              stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} exited {done.returncode}:\n{done.stderr}")
        return done.stdout


def convert(fftconv, sample, out, *options):
    subprocess.run([fftconv, "-q", "-t", "html", *options, "-o", str(out), str(sample)],
                   check=True, timeout=60, stdin=subprocess.DEVNULL)
    return out.read_bytes()


def check_structure(checks, dom):
    titles = [t.text() for t in dom.all("title")]
    checks.check(titles == ["sample.fft"], "the title is the file's name", titles)
    checks.check(not list(dom.all("script")), "the page has no script")

    paragraphs = [p.text() for p in dom.all("p")]
    checks.check(paragraphs == EXPECTED_PARAGRAPHS, "one <p> per paragraph, with its text",
                 paragraphs)

    def texts(tag):
        return [e.text() for e in dom.all(tag)]

    checks.check(texts("b") == ["Sample Document"], "the heading is bold", texts("b"))
    checks.check(texts("u") == ["Special\u00a0chars-here\u00ad"], "underscored text",
                 texts("u"))
    checks.check(texts("sup") == ["2", "nm"], "superscripts", texts("sup"))
    checks.check(texts("s") == [] and texts("sub") == [], "no overstrike or subscript")

    body = next(dom.all("body"))
    blocks = [c for c in body.children if isinstance(c, Node)]
    order = [b.text() if b.tag == "p" else f"<{b.tag} {b.attrs.get('class', '')}>"
             for b in blocks]
    checks.check(order[-3:] == ["Last page", "<hr page-end>", "The end."],
                 "the page separator stands between two paragraphs", order)

    styles = {p.text(): p.attrs.get("style", "") for p in dom.all("p")}
    checks.check(all("text-align:justify" in styles.get(p, "") for p in JUSTIFIED),
                 "the two justified paragraphs", styles)
    checks.check("margin-left:50.4pt" in styles.get(EXPECTED_PARAGRAPHS[3], ""),
                 "the indented paragraph", styles)


def check_layout(checks, dom, expected):
    measured = [e.text() for e in dom.all("pre") if e.attrs.get("id") == "measured"]
    if not measured:
        checks.check(False, "the measuring script ran")
        return
    at = json.loads(measured[0])
    for word, column in expected.items():
        x = at.get(word)
        checks.check(x is not None and abs(x - column * COLUMN_PX) < 0.5,
                     f"'{word}' at column {column}", f"{x} px, expected {column * COLUMN_PX:.1f}")


# Added to a copy of the layout document's page: where the browser put the
# points of the amounts, the ends of the counts, the list items' lines, and
# the heading's line boxes, with the ink height and advance of its font.
MEASURE_LAYOUT = """<script>
(function () {
  var data = %s;
  var left = document.body.getBoundingClientRect().left
      + parseFloat(getComputedStyle(document.body).paddingLeft);
  function find(needle, nth) {
    var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walk.nextNode(); n; n = walk.nextNode()) {
      for (var i = n.data.indexOf(needle); i >= 0; i = n.data.indexOf(needle, i + 1)) {
        if (nth-- === 0) return {node: n, index: i};
      }
    }
    return null;
  }
  function box(needle, offset, nth) {
    var f = find(needle, nth || 0);
    if (!f) return null;
    var r = document.createRange();
    r.setStart(f.node, f.index + offset);
    r.setEnd(f.node, f.index + offset + 1);
    var b = r.getBoundingClientRect();
    return {left: b.left - left, right: b.right - left};
  }
  var out = {points: [], ends: [], items: []};
  data.amounts.forEach(function (a) { out.points.push(box(a, a.indexOf("."), 0)); });
  data.counts.forEach(function (c) { out.ends.push(box(c, c.length - 1, 0)); });
  for (var k = 0; k < data.items; k++) {
    out.items.push([box("1.", 0, k), box(data.first, 0, k), box(data.second, 0, k)]);
  }
  var h = find(data.heading, 0);
  if (h) {
    var r = document.createRange();
    r.selectNodeContents(h.node);
    out.lines = Array.prototype.map.call(r.getClientRects(), function (b) {
      return {top: b.top, bottom: b.bottom};
    });
    out.first = box(data.heading, 0, 0);
    out.tenth = box(data.heading, 10, 0);
    var style = getComputedStyle(h.node.parentElement);
    var context = document.createElement("canvas").getContext("2d");
    context.font = style.fontWeight + " " + style.fontSize + " " + style.fontFamily;
    var m = context.measureText(data.heading);
    out.ink = m.actualBoundingBoxAscent + m.actualBoundingBoxDescent;
    out.advance = context.measureText("M").width;
  }
  var pre = document.createElement("pre");
  pre.id = "measured";
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""


def check_layout_document(checks, dom):
    measured = [e.text() for e in dom.all("pre") if e.attrs.get("id") == "measured"]
    if not measured:
        checks.check(False, "the measuring script ran on the layout document")
        return
    at = json.loads(measured[0])
    doc = layout_document

    def near(x, column):
        return x is not None and abs(x - column * COLUMN_PX) < 0.5

    points = [p and p["left"] for p in at["points"]]
    checks.check(all(near(x, doc.DECIMAL_COLUMN) for x in points),
                 f"the amounts' points at the decimal stop, column {doc.DECIMAL_COLUMN}", points)
    ends = [e and e["right"] for e in at["ends"]]
    checks.check(all(near(x, doc.RIGHT_COLUMN) for x in ends),
                 f"the counts end at the right stop, column {doc.RIGHT_COLUMN}", ends)
    items = [[b and b["left"] for b in item] for item in at["items"]]
    checks.check(len(items) == doc.ITEMS
                 and all(near(n, 0) and near(a, doc.LEFT_COLUMN) and near(b, doc.LEFT_COLUMN)
                         for n, a, b in items),
                 f"each list item: its number at the margin, both lines at column"
                 f" {doc.LEFT_COLUMN}", items)

    # A line may be reported in more than one piece: one box per top.
    lines = sorted({round(b["top"], 2): b for b in at.get("lines") or []}.values(),
                   key=lambda b: b["top"])
    checks.check(len(lines) >= 2, "the heading wraps", lines)
    checks.check(all(a["bottom"] <= b["top"] + 0.01 for a, b in zip(lines, lines[1:])),
                 "no two lines of the heading overlap", lines)
    pitches = [b["top"] - a["top"] for a, b in zip(lines, lines[1:])]
    checks.check(pitches and all(p >= at["ink"] for p in pitches),
                 "the heading's lines are further apart than its letters are high",
                 f"{pitches} px apart, ink {at.get('ink')} px")
    advance = (at["tenth"]["left"] - at["first"]["left"]) / 10 if at.get("first") else None
    checks.check(advance is not None and abs(advance - 2 * COLUMN_PX) < 0.05
                 and advance >= at["advance"],
                 "the heading's letters take two columns each, more than a letter's width",
                 f"{advance} px a letter, glyph advance {at.get('advance')} px")


def pdf_pages(pdf):
    return len(re.findall(rb"/Type\s*/Page(?![a-zA-Z])", pdf))


def png_size(png):
    if png[:8] != b"\x89PNG\r\n\x1a\n" or png[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", png[16:24])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fftconv", required=True)
    parser.add_argument("--chromium",
                        default=os.environ.get("FFT_CHROMIUM") or shutil.which("chromium"))
    parser.add_argument("--sample", default=str(ROOT / "samples" / "sample.fft"))
    parser.add_argument("--screenshot", help="where to keep the screenshot")
    parser.add_argument("--layout-screenshot",
                        help="where to keep a screenshot of the layout document")
    args = parser.parse_args()
    if not args.chromium:
        print("no chromium: give --chromium or set FFT_CHROMIUM", file=sys.stderr)
        return 2

    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="fft-browser-") as tmp:
        work = Path(tmp)
        browser = Browser(args.chromium, work)
        page = work / "sample.html"
        html = convert(args.fftconv, args.sample, page)
        # Every read announces alignment 1 again, so the second justified
        # paragraph, justified only because the first one left it so, is
        # not justified when the read stops at the break before it.
        stopped = convert(args.fftconv, args.sample, work / "stopped.html", "--stop-at-breaks")
        second = JUSTIFIED[1][:20].encode()
        unjustified = html.replace(b"text-align:justify;font-size:10pt;line-height:13.5pt\">"
                                   + second, b"font-size:10pt;line-height:13.5pt\">" + second)
        checks.check(unjustified != html and stopped == unjustified,
                     "stopped at every break, the page differs only in the second justified"
                     " paragraph, which is no longer justified")
        checks.check(b"<script" not in html, "the page source has no script")

        check_structure(checks, parse(browser.run(page, "--dump-dom")))

        measuring = work / "measuring.html"
        measuring.write_bytes(html.replace(b"</body>", MEASURE.encode() + b"</body>"))
        check_layout(checks, parse(browser.run(measuring, "--dump-dom")), EXPECTED_COLUMNS)

        lines = convert(args.fftconv, args.sample, work / "lines.html", "--line-ends", "newline")
        measuring.write_bytes(lines.replace(b"</body>", MEASURE.encode() + b"</body>"))
        check_layout(checks, parse(browser.run(measuring, "--dump-dom")),
                     EXPECTED_NEWLINE_COLUMNS)

        fixture = work / "layout.fft"
        fixture.write_bytes(layout_document.document())
        layout = convert(args.fftconv, fixture, work / "layout.html", "--line-ends", "newline")
        data = {"amounts": [r[1] for r in layout_document.ROWS],
                "counts": [r[2] for r in layout_document.ROWS],
                "items": layout_document.ITEMS, "first": layout_document.ITEM_FIRST,
                "second": layout_document.ITEM_SECOND, "heading": layout_document.HEADING}
        script = MEASURE_LAYOUT % json.dumps(data)
        measuring.write_bytes(layout.replace(b"</body>", script.encode() + b"</body>"))
        check_layout_document(checks, parse(browser.run(measuring, "--dump-dom")))
        if args.layout_screenshot:
            browser.run(work / "layout.html", "--hide-scrollbars", "--window-size=900,300",
                        f"--screenshot={args.layout_screenshot}")

        pdf = work / "sample.pdf"
        browser.run(page, "--no-pdf-header-footer", f"--print-to-pdf={pdf}")
        pages = pdf_pages(pdf.read_bytes()) if pdf.exists() else 0
        checks.check(pages == 2, "printed, the page separator starts a second sheet", pages)

        shot = work / "sample.png"
        browser.run(page, "--hide-scrollbars", f"--window-size={WINDOW[0]},{WINDOW[1]}",
                    f"--screenshot={shot}")
        size = png_size(shot.read_bytes()) if shot.exists() else None
        checks.check(size == WINDOW, "a screenshot of the window's size", size)
        if args.screenshot and shot.exists():
            shutil.copyfile(shot, args.screenshot)

    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
