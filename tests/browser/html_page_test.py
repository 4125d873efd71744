"""The sample's HTML page in a real browser.

Converts samples/sample.fft with `fftconv -t html` (the real module), then
has headless Chromium
  - load the page and dump its DOM: title, paragraphs and their text, the
    attribute elements the sample uses, the page end after a paragraph as
    a rule between two, no script;
  - load a copy with a measuring script added: letters keep their natural
    width, text after a tab starts at its stop and centred text is centred
    on its stop; with --line-ends newline the line after each <br> starts
    at the left indent, the listing's lines stand one under the other, and
    the line of a justified paragraph before a <br> is not stretched;
  - convert it again with --stop-at-breaks: only the justification that one
    paragraph left to the next is lost;
  - print it: the page end starts a new sheet;
  - take a screenshot of the page fftconv writes by default;
  - convert the layout document (layout_document.py, beside this test) and
    measure it: amounts on a decimal stop have their points at the stop,
    counts on a right stop end at it, three identical list items hang at the
    same indent, the word after an alignment gap stands at the gap's column,
    the lines of an 18-point heading over a 12-point line height do not
    overlap and its letters keep their width; the paragraph a page end
    crosses is one <p> (its split word whole before the mark), and joined,
    its words on either side of the mark share a line one space apart;
    print it: that page end and the two between paragraphs make the sheets
    they should, the empty one blank.

    html_page_test.py --fftconv PATH [--chromium PATH] [--sample PATH]
                      [--screenshot PATH] [--layout-screenshot PATH]

Chromium is --chromium, else $FFT_CHROMIUM, else chromium on PATH. The
screenshot is kept at --screenshot (docs/sample-html.png is made this way),
and one of the layout document at --layout-screenshot (docs/layout-html.png).
The printed words are read with pdftotext, and a blank sheet rendered with
pdftoppm, when they are on PATH. Installs nothing; exit status 0 when every
check passed.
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

# The sample's paragraphs as fftconv writes them with --line-ends space: a
# line end inside a paragraph separates words as a space does, a word
# hyphenated at a line end is joined again, and a tab is a tab character
# (of no width: its cell puts the text after it at the stop).
EXPECTED_PARAGRAPHS = [
    "Sample Document",
    "Each line of this paragraph ends after its last word.  The next line goes on without a"
    " blank, as the formatter left it.",
    "Item\tPrice\tNote",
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


# Added to a copy of a page only: where the browser put characters (the
# nth occurrence of a needle, the character at offset in it), in CSS pixels
# from the left edge of the body's content; the line boxes of a needle's
# text; the natural advance of a letter in the font of a needle's element.
MEASURE = """<script>
(function () {
  var wanted = %s;
  var left = document.body.getBoundingClientRect().left
      + parseFloat(getComputedStyle(document.body).paddingLeft);
  function find(needle, nth) {
    var walk = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (var n = walk.nextNode(); n; n = walk.nextNode()) {
      if (n.parentElement.closest("script")) continue;
      for (var i = n.data.indexOf(needle); i >= 0; i = n.data.indexOf(needle, i + 1)) {
        if (nth-- === 0) return {node: n, index: i};
      }
    }
    return null;
  }
  function box(b) {
    var f = find(b[0], b[2] || 0);
    if (!f) return null;
    var r = document.createRange();
    r.setStart(f.node, f.index + (b[1] || 0));
    r.setEnd(f.node, f.index + (b[1] || 0) + 1);
    var c = r.getBoundingClientRect();
    return {left: c.left - left, right: c.right - left, top: c.top, bottom: c.bottom};
  }
  var context = document.createElement("canvas").getContext("2d");
  var out = {boxes: (wanted.boxes || []).map(box), lines: {}, ink: {}, advance: {}};
  (wanted.lines || []).forEach(function (needle) {
    var f = find(needle, 0);
    if (!f) return;
    var r = document.createRange();
    r.selectNodeContents(f.node);
    out.lines[needle] = Array.prototype.map.call(r.getClientRects(), function (b) {
      return {top: b.top, bottom: b.bottom};
    });
    var style = getComputedStyle(f.node.parentElement);
    context.font = style.fontWeight + " " + style.fontSize + " " + style.fontFamily;
    var m = context.measureText(needle);
    out.ink[needle] = m.actualBoundingBoxAscent + m.actualBoundingBoxDescent;
  });
  (wanted.fonts || []).forEach(function (needle) {
    var f = find(needle, 0);
    if (!f) return;
    var style = getComputedStyle(f.node.parentElement);
    context.font = style.fontWeight + " " + style.fontSize + " " + style.fontFamily;
    out.advance[needle] = context.measureText("M").width;
  });
  var pre = document.createElement("pre");
  pre.id = "measured";
  pre.textContent = JSON.stringify(out);
  document.body.appendChild(pre);
})();
</script>
"""

PX_PER_TWIP = 96 / 1440
COLUMN_PX = 144 * PX_PER_TWIP  # a column of the layer's count: 0.1 in
NEAR_PX = 1.5  # how far from its place the browser may put a character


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


def measure(browser, work, html, wanted):
    """Loads a copy of html with the measuring script; what it measured."""
    page = work / "measuring.html"
    script = MEASURE % json.dumps(wanted)
    page.write_bytes(html.replace(b"</body>", script.encode() + b"</body>"))
    dom = parse(browser.run(page, "--dump-dom"))
    measured = [e.text() for e in dom.all("pre") if e.attrs.get("id") == "measured"]
    return json.loads(measured[0]) if measured else None


def near(x, expected):
    return x is not None and abs(x - expected) <= NEAR_PX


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
                 "the page end after a paragraph is a rule between two paragraphs", order)

    styles = {p.text(): p.attrs.get("style", "") for p in dom.all("p")}
    checks.check(all("text-align:justify" in styles.get(p, "") for p in JUSTIFIED),
                 "the two justified paragraphs", styles)
    checks.check("margin-left:50.4pt" in styles.get(EXPECTED_PARAGRAPHS[3], ""),
                 "the indented paragraph", styles)
    checks.check("letter-spacing" not in json.dumps(styles), "no letter spacing")


# The sample's tab stops are a left one at column 8 and a centre one at 16,
# counted from 1; the indented paragraph's left indent is 7 columns.
ITEM_LINE = [("Item", 0), ("Price", 7)]
NOTE_CENTRE = 15
INDENT_COLUMN = 7
HEADING = "Sample Document"


def check_sample_layout(checks, at):
    boxes = at["boxes"]
    advance = at["advance"].get(HEADING)
    first, tenth = boxes[0], boxes[1]
    checks.check(advance and first and tenth
                 and abs((tenth["left"] - first["left"]) / 10 - advance) < 0.05,
                 "letters keep their natural width",
                 f"{first and tenth and (tenth['left'] - first['left']) / 10} px a letter,"
                 f" advance {advance} px")
    for (word, column), b in zip(ITEM_LINE, boxes[2:4]):
        checks.check(b and near(b["left"], column * COLUMN_PX),
                     f"'{word}' after its tab at column {column}",
                     f"{b and b['left']} px, expected {column * COLUMN_PX:.1f}")
    note_left, note_right = boxes[4], boxes[5]
    centre = note_left and note_right and (note_left["left"] + note_right["right"]) / 2
    checks.check(near(centre, NOTE_CENTRE * COLUMN_PX), "'Note' is centred on its stop",
                 f"{centre} px, expected {NOTE_CENTRE * COLUMN_PX:.1f}")
    checks.check(boxes[6] and near(boxes[6]["left"], INDENT_COLUMN * COLUMN_PX),
                 "the indented paragraph at its indent", boxes[6])


SAMPLE_MEASURES = {
    "boxes": [[HEADING, 0], [HEADING, 10], ["Item", 0], ["Price", 0], ["Note", 0],
              ["Note", 3], ["Indented", 0]],
    "fonts": [HEADING],
}

# With --line-ends newline: the line after a <br> starts at the paragraph's
# left indent, the listing's lines stand one under the other at the margin,
# and the first line of the justified paragraph, ended by a <br>, keeps its
# natural width.
LISTING = ["MOVE 0 TO TOTAL", "ADD PRICE TO TOTAL", "DISPLAY TOTAL"]
JUSTIFIED_LINE = ("This paragraph is justified and spaced wider; its lines are long enough to be"
                  " hyphen-")
NEWLINE_MEASURES = {
    "boxes": [["wraps", 0]] + [[line, 0] for line in LISTING]
    + [[JUSTIFIED_LINE, 0], [JUSTIFIED_LINE, len(JUSTIFIED_LINE) - 1]],
    "fonts": [JUSTIFIED_LINE],
}


def check_newline_layout(checks, at):
    boxes = at["boxes"]
    checks.check(boxes[0] and near(boxes[0]["left"], INDENT_COLUMN * COLUMN_PX),
                 "after a <br> the line starts at the left indent", boxes[0])
    listing = boxes[1:4]
    checks.check(all(b and near(b["left"], 0) for b in listing)
                 and all(a["bottom"] <= b["top"] + 0.01 for a, b in zip(listing, listing[1:])),
                 "the listing's lines stand one under the other at the margin", listing)
    start, end = boxes[4], boxes[5]
    advance = at["advance"].get(JUSTIFIED_LINE)
    width = start and end and end["right"] - start["left"]
    checks.check(advance and width and abs(width - len(JUSTIFIED_LINE) * advance) < 1,
                 "a justified paragraph's line before a <br> is not stretched",
                 f"{width} px, natural {advance and len(JUSTIFIED_LINE) * advance} px")


def check_layout_document(checks, at):
    doc = layout_document
    boxes = at["boxes"]
    rows = len(doc.ROWS)
    points = [p and p["left"] for p in boxes[:rows]]
    checks.check(all(near(x, doc.DECIMAL_COLUMN * COLUMN_PX) for x in points),
                 f"the amounts' points at the decimal stop, column {doc.DECIMAL_COLUMN}", points)
    ends = [e and e["right"] for e in boxes[rows:2 * rows]]
    checks.check(all(near(x, doc.RIGHT_COLUMN * COLUMN_PX) for x in ends),
                 f"the counts end at the right stop, column {doc.RIGHT_COLUMN}", ends)
    flat = [b and b["left"] for b in boxes[2 * rows:2 * rows + 3 * doc.ITEMS]]
    items = [flat[k:k + 3] for k in range(0, len(flat), 3)]
    checks.check(all(near(n, 0) and near(a, doc.LEFT_COLUMN * COLUMN_PX)
                     and near(b, doc.LEFT_COLUMN * COLUMN_PX) for n, a, b in items),
                 f"each list item: its number at the margin, both lines at column"
                 f" {doc.LEFT_COLUMN}", items)
    gap = boxes[2 * rows + 3 * doc.ITEMS]
    checks.check(gap and near(gap["left"], doc.GAP_COLUMN * COLUMN_PX),
                 f"the word after an alignment gap at column {doc.GAP_COLUMN}",
                 f"{gap and gap['left']} px, expected {doc.GAP_COLUMN * COLUMN_PX:.1f}")

    # A line may be reported in more than one piece: one box per top.
    heading = at["lines"].get(doc.HEADING) or []
    lines = sorted({round(b["top"], 2): b for b in heading}.values(), key=lambda b: b["top"])
    checks.check(len(lines) >= 2, "the heading wraps", lines)
    checks.check(all(a["bottom"] <= b["top"] + 0.01 for a, b in zip(lines, lines[1:])),
                 "no two lines of the heading overlap", lines)
    pitches = [b["top"] - a["top"] for a, b in zip(lines, lines[1:])]
    ink = at["ink"].get(doc.HEADING)
    checks.check(pitches and ink and all(p >= ink for p in pitches),
                 "the heading's lines are further apart than its letters are high",
                 f"{pitches} px apart, ink {ink} px")
    first, tenth = boxes[-2], boxes[-1]
    advance = at["advance"].get(doc.HEADING)
    step = first and tenth and (tenth["left"] - first["left"]) / 10
    checks.check(advance and step and abs(step - advance) < 0.05,
                 "the heading's letters keep their natural width",
                 f"{step} px a letter, advance {advance} px")


def layout_measures():
    doc = layout_document
    # An amount's digits before its point are in the cell before the stop,
    # the rest after it: the point opens its own text.
    boxes = [[amount[amount.index("."):], 0, 0] for _, amount, _ in doc.ROWS]
    boxes += [[count, len(count) - 1, 0] for _, _, count in doc.ROWS]
    for k in range(doc.ITEMS):
        boxes += [["1.", 0, k], [doc.ITEM_FIRST, 0, k], [doc.ITEM_SECOND, 0, k]]
    boxes += [[doc.GAP_AFTER, 0], [doc.HEADING, 0], [doc.HEADING, 10]]
    return {"boxes": boxes, "lines": [doc.HEADING], "fonts": [doc.HEADING]}


def printed_pages(checks, browser, page, pdf, expected, words, what, blank=()):
    """Prints page to pdf: its number of sheets, (with pdftotext) the words
    expected on each, as (sheet, word), and (with pdftoppm) that the blank
    sheets show nothing, not even a page end's rule."""
    browser.run(page, "--no-pdf-header-footer", f"--print-to-pdf={pdf}")
    pages = pdf_pages(pdf.read_bytes()) if pdf.exists() else 0
    checks.check(pages == expected, f"printed, {what}: {expected} sheets", pages)
    if pages != expected:
        return
    if shutil.which("pdftoppm"):
        for n in blank:
            gray = subprocess.run(["pdftoppm", "-gray", "-r", "30", "-f", str(n), "-l", str(n),
                                   str(pdf)], capture_output=True, timeout=60).stdout
            # A binary PGM: three header lines, then one byte a pixel.
            pixels = gray.split(b"\n", 3)[3] if gray.count(b"\n") >= 3 else b""
            checks.check(pixels and min(pixels) == 255, f"printed, {what}: sheet {n} is blank",
                         min(pixels) if pixels else None)
    if not shutil.which("pdftotext"):
        return
    sheets = [subprocess.run(["pdftotext", "-layout", "-f", str(n), "-l", str(n), str(pdf), "-"],
                             capture_output=True, text=True, timeout=60).stdout
              for n in range(1, pages + 1)]
    # A soft hyphen where no line breaks is in the sheet's text as it is.
    missing = [(n, w) for n, w in words
               if w not in " ".join(sheets[n - 1].replace("\u00ad", "").split())]
    checks.check(not missing, f"printed, {what}: the words on their sheets", missing)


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
        html = convert(args.fftconv, args.sample, page, "--line-ends", "space")
        # Every read announces alignment 1 again, so the second justified
        # paragraph, justified only because the first one left it so, is
        # not justified when the read stops at the break before it.
        stopped = convert(args.fftconv, args.sample, work / "stopped.html", "--line-ends", "space",
                          "--stop-at-breaks")
        second = JUSTIFIED[1][:20].encode()
        unjustified = html.replace(b"text-align:justify;font-size:10pt;line-height:13.5pt\">"
                                   + second, b"font-size:10pt;line-height:13.5pt\">" + second)
        checks.check(unjustified != html and stopped == unjustified,
                     "stopped at every break, the page differs only in the second justified"
                     " paragraph, which is no longer justified")
        checks.check(b"<script" not in html, "the page source has no script")

        check_structure(checks, parse(browser.run(page, "--dump-dom")))
        at = measure(browser, work, html, SAMPLE_MEASURES)
        checks.check(at is not None, "the measuring script ran on the sample")
        if at:
            check_sample_layout(checks, at)

        lines = convert(args.fftconv, args.sample, work / "lines.html", "--line-ends", "newline")
        at = measure(browser, work, lines, NEWLINE_MEASURES)
        checks.check(at is not None, "the measuring script ran on the kept lines")
        if at:
            check_newline_layout(checks, at)

        printed_pages(checks, browser, page, work / "sample.pdf", 2,
                      [(1, "Last page"), (2, "The end.")], "the sample")

        fixture = work / "layout.fft"
        fixture.write_bytes(layout_document.document())
        layout_page = work / "layout.html"
        layout = convert(args.fftconv, fixture, layout_page, "--line-ends", "newline")
        at = measure(browser, work, layout, layout_measures())
        checks.check(at is not None, "the measuring script ran on the layout document")
        if at:
            check_layout_document(checks, at)
        doc = layout_document
        joined = convert(args.fftconv, fixture, work / "joined.html", "--line-ends", "space")
        split = doc.PAGE_SPLIT[0] + "\u00ad" + doc.PAGE_SPLIT[1]
        for mode, page_html in (("kept", layout), ("joined", joined)):
            crossed = [p for p in parse(page_html.decode()).all("p") if split in p.text()]
            checks.check(len(crossed) == 1 and doc.PAGE_SECOND.strip() in crossed[0].text()
                         and crossed[0].text().index(split)
                         < crossed[0].text().index(doc.PAGE_SECOND),
                         f"{mode}, the paragraph a page end crosses is one <p>, the split word"
                         " whole", [p.text() for p in crossed])
        printed_pages(checks, browser, layout_page, work / "layout.pdf", doc.PRINTED_PAGES,
                      [(1, doc.PAGE_FIRST.strip()), (1, "".join(doc.PAGE_SPLIT)),
                       (2, doc.PAGE_SECOND.strip()), (4, doc.PAGE_LAST)],
                      "the layout document", blank=[3])
        # Joined, the paragraph's words on either side of the page end's
        # mark share a line on screen, a space apart: the mark has no width.
        last = doc.PAGE_SPLIT[1]
        at = measure(browser, work, joined, {"boxes": [[last, len(last) - 1],
                                                       [doc.PAGE_SECOND.strip(), 0]],
                                             "fonts": [last]})
        before, after = at["boxes"] if at else (None, None)
        space = at and at["advance"].get(last)
        mark = b'<span class="page-end" data-page="2"></span>'
        checks.check(mark in joined and before and after and space
                     and abs(before["top"] - after["top"]) < 0.5
                     and abs(after["left"] - before["right"] - space) < 0.5,
                     "joined, the words on either side of the page end's mark share a line,"
                     " one space apart", [before, after, space])
        if args.layout_screenshot:
            browser.run(layout_page, "--hide-scrollbars", "--window-size=900,360",
                        f"--screenshot={args.layout_screenshot}")

        # The screenshot is of the page as fftconv writes it by default.
        shown = work / "default.html"
        convert(args.fftconv, args.sample, shown)
        shot = work / "sample.png"
        browser.run(shown, "--hide-scrollbars", f"--window-size={WINDOW[0]},{WINDOW[1]}",
                    f"--screenshot={shot}")
        size = png_size(shot.read_bytes()) if shot.exists() else None
        checks.check(size == WINDOW, "a screenshot of the window's size", size)
        if args.screenshot and shot.exists():
            shutil.copyfile(shot, args.screenshot)

    print(f"{checks.passed} passed, {checks.failed} failed")
    return 0 if checks.failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
