/*
 * Streams an OpenDocument text package: the body goes straight into content.xml as the calls
 * arrive, while each style it needs is declared into a separate writer whose XML is inserted into
 * styles.xml at the end. StartDocument sets body_ and EndDocument clears it; outside that span the
 * calls write nothing. Text only counts spaces, so whatever writes markup within a paragraph, or
 * closes it, calls Spaces() first to keep them in place. A paragraph's style and stops are kept
 * while it is open, because a page end inside it closes it and opens a second one from the same
 * data.
 */
#include "formats/office/odt_writer.h"

#include <algorithm>
#include <vector>

#include "formats/encoding/utf8.h"
#include "formats/output/temporary_file.h"

namespace fft::formats {
namespace {

// Written both as the mimetype member and as the media type of the manifest's "/" entry, which
// have to agree.
constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.text";
constexpr std::string_view kFont = "Liberation Mono";

// A document part's start: the namespaces the parts use and the version.
void StartDocumentPart(XmlWriter& x, std::string_view root) {
    StartPart(x, root,
              {{"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
               {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
               {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
               {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
               {"xmlns:svg", "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"},
               {"office:version", "1.2"}});
}

// A length in points from twips (20 to the point), to the hundredth.
std::string Points(int64_t twips) {
    // A twip is 5 hundredths of a point, so nothing is rounded: 250 twips give 1250 and "12.5pt",
    // 1 twip gives 5 and "0.05pt".
    const int64_t hundredths = twips * 5;
    // The sign is taken off first because the integer division would lose it: -7 twips are -35
    // hundredths, whose whole part is 0, yet the result must be "-0.35pt".
    const uint64_t magnitude =
        hundredths < 0 ? static_cast<uint64_t>(-hundredths) : static_cast<uint64_t>(hundredths);
    std::string s = hundredths < 0 ? "-" : "";
    s += std::to_string(magnitude / 100);
    const uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        s += '.';
        s += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) s += static_cast<char>('0' + fraction % 10);
    }
    return s + "pt";
}

// Both content.xml and styles.xml call this, since a font name is resolved against the
// declarations of its own part.
void FontFaces(XmlWriter& x) {
    x.Start("office:font-face-decls");
    x.Start("style:font-face");
    x.Attribute("style:name", kFont);
    x.Attribute("svg:font-family", "'Liberation Mono'");
    x.Attribute("style:font-family-generic", "modern");
    x.Attribute("style:font-pitch", "fixed");
    x.End();
    x.End();
}

// Built in memory, as it is small and fixed. Another part added to the package needs an entry here
// too; "/" stands for the package itself.
std::string Manifest() {
    XmlWriter x;
    StartPart(x, "manifest:manifest",
              {{"xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
               {"manifest:version", "1.2"}});
    const std::pair<std::string_view, std::string_view> entries[] = {
        {"/", kMimeType}, {"content.xml", "text/xml"}, {"styles.xml", "text/xml"}};
    for (const auto& [path, type] : entries) {
        x.Start("manifest:file-entry");
        x.Attribute("manifest:full-path", path);
        if (path == "/") x.Attribute("manifest:version", "1.2");
        x.Attribute("manifest:media-type", type);
        x.End();
    }
    return PartBytes(x);
}

// The common styles: the monospace family at 12 pt without spacing around
// paragraphs, default tab stops every 5 columns, the styles the body used
// (held) and the Letter page. False when held failed.
bool WriteStyles(XmlWriter& x, SpoolFile& held) {
    StartDocumentPart(x, "office:document-styles");
    FontFaces(x);
    x.Start("office:styles");
    x.Start("style:default-style");
    x.Attribute("style:family", "paragraph");
    x.Start("style:paragraph-properties");
    // Half an inch is 720 twips, 5 columns at 10 characters to the inch.
    x.Attribute("style:tab-stop-distance", "0.5in");
    x.Attribute("fo:margin-top", "0pt");
    x.Attribute("fo:margin-bottom", "0pt");
    x.End();
    x.Start("style:text-properties");
    x.Attribute("style:font-name", kFont);
    x.Attribute("fo:font-size", "12pt");
    x.End();
    x.End();
    x.Start("style:style");
    // Adds nothing to the default style, but DeclareParagraph names it as the parent of each
    // paragraph style, so the two names must match.
    x.Attribute("style:name", "Standard");
    x.Attribute("style:family", "paragraph");
    x.End();
    // The held styles are common styles, so they have to go in while office:styles is open. A
    // failure is only remembered: the rest of the part is still written and the caller reports it.
    const bool inserted = x.Insert(held);
    x.End();  // office:styles
    x.Start("office:automatic-styles");
    x.Start("style:page-layout");
    x.Attribute("style:name", "Letter");
    x.Start("style:page-layout-properties");
    x.Attribute("fo:page-width", "8.5in");
    x.Attribute("fo:page-height", "11in");
    x.Attribute("fo:margin-top", "0.5in");
    x.Attribute("fo:margin-bottom", "0.5in");
    // 8.5 inches less two margins of 0.25 leaves the text width of 8 inches.
    x.Attribute("fo:margin-left", "0.25in");
    x.Attribute("fo:margin-right", "0.25in");
    x.End();
    x.End();
    x.End();
    x.Start("office:master-styles");
    x.Start("style:master-page");
    x.Attribute("style:name", "Standard");
    x.Attribute("style:page-layout-name", "Letter");
    // The master page, its parent and the root are still open here; the package ends them when the
    // next part is added.
    return inserted;
}

using Part = OdtWriter::Part;

// Justified, unless its lines are kept: the lines a kept paragraph prints
// end short, and OpenDocument would stretch each before its line break.
bool Justifies(const ParagraphStyle& style) {
    return style.alignment == ParagraphStyle::Alignment::Justified &&
           style.lines != ParagraphStyle::Lines::Kept;
}

// A key that tells paragraph styles apart.
std::string ParagraphKey(const ParagraphStyle& style, bool pageBreak, Part part) {
    std::string key;
    key += Justifies(style) ? 'j' : 'l';
    key += pageBreak ? 'b' : '-';
    key += part == Part::Continuation ? 'c' : '-';
    key += std::to_string(style.leftIndent) + ',' + std::to_string(style.firstLineIndent) + ',' +
           (style.lineHeight ? std::to_string(*style.lineHeight) : "") + ';';
    for (const TabStop& stop : style.tabStops) {
        key += std::to_string(static_cast<int>(stop.kind)) + ':' + std::to_string(stop.position) +
               ':' + std::to_string(stop.alignChar) + ':' + std::to_string(stop.leaderChar) + ';';
    }
    return key;
}

// Superscript is tested before subscript, the same precedence as in DeclareText. Bold at 24 half
// points gives "b---24".
std::string TextKey(const RunStyle& style) {
    std::string key;
    key += style.bold ? 'b' : '-';
    key += style.underline ? 'u' : '-';
    key += style.strike ? 's' : '-';
    key += style.superscript ? '^' : style.subscript ? '_' : '-';
    if (style.fontHeight) key += std::to_string(*style.fontHeight);
    return key;
}

// Writes one complete element, with only what differs from the parent style. The attributes of the
// paragraph properties must all come before the tab stops, since a start tag takes no more once a
// child is begun.
void DeclareParagraph(XmlWriter& x, const std::string& name, const ParagraphStyle& style,
                      bool pageBreak, Part part) {
    x.Start("style:style");
    x.Attribute("style:name", name);
    x.Attribute("style:family", "paragraph");
    x.Attribute("style:parent-style-name", "Standard");
    x.Start("style:paragraph-properties");
    if (style.leftIndent != 0) x.Attribute("fo:margin-left", Points(style.leftIndent));
    if (part == Part::Continuation) {
        // It goes on with the line the page end broke: every line at the
        // left indent, nothing above it.
        x.Attribute("fo:text-indent", "0pt");
        x.Attribute("fo:margin-top", "0pt");
    } else {
        // int64: the difference of two int32 values may not fit in one.
        const int64_t first = int64_t{style.firstLineIndent} - style.leftIndent;
        if (first != 0) x.Attribute("fo:text-indent", Points(first));
    }
    if (Justifies(style)) x.Attribute("fo:text-align", "justify");
    if (style.lineHeight && *style.lineHeight > 0) {
        x.Attribute("style:line-height-at-least", Points(*style.lineHeight));
    }
    if (pageBreak) x.Attribute("fo:break-before", "page");
    if (!style.tabStops.empty()) {
        x.Start("style:tab-stops");
        for (const TabStop& stop : StopsByPosition(style)) {
            x.Start("style:tab-stop");
            // A stop at 1440 with left indent 720 is written as "36pt"; one left of the indent
            // comes out negative. The subtraction is done in 64 bits for the same reason as the
            // indent's.
            x.Attribute("style:position", Points(int64_t{stop.position} - style.leftIndent));
            x.Attribute("style:type", TabAlignment(stop.kind, "char"));
            if (stop.kind == TabStop::Kind::Decimal) {
                x.Attribute("style:char", EncodeUtf8(stop.alignChar != 0 ? stop.alignChar : U'.'));
            }
            // No leader character, or a space, leaves the gap blank, so nothing is written.
            if (stop.leaderChar != 0 && stop.leaderChar != U' ') {
                x.Attribute("style:leader-style", "solid");
                x.Attribute("style:leader-text", EncodeUtf8(stop.leaderChar));
            }
            x.End();
        }
        x.End();
    }
    x.End();
    x.End();
}

void DeclareText(XmlWriter& x, const std::string& name, const RunStyle& style) {
    x.Start("style:style");
    x.Attribute("style:name", name);
    x.Attribute("style:family", "text");
    x.Start("style:text-properties");
    if (style.bold) x.Attribute("fo:font-weight", "bold");
    if (style.underline) {
        x.Attribute("style:text-underline-style", "solid");
        x.Attribute("style:text-underline-width", "auto");
        x.Attribute("style:text-underline-color", "font-color");
    }
    if (style.strike) x.Attribute("style:text-line-through-style", "solid");
    if (style.superscript) {
        x.Attribute("style:text-position", "super 58%");
    } else if (style.subscript) {
        x.Attribute("style:text-position", "sub 58%");
    }
    // 24 half points become 240 twips, "12pt". Without a positive height the run keeps the default
    // style's 12 pt.
    if (style.fontHeight && *style.fontHeight > 0) {
        // Half points to points: 10 twips each.
        x.Attribute("fo:font-size", Points(int64_t{*style.fontHeight} * 10));
    }
    x.End();
    x.End();
}

}  // namespace

// Looks the key up and, when it is missing, takes the next number (P1, P2, ...) and has declare
// append the style to styles_. The number comes from count, not from the table's size, so names
// stay unique once the table is full. declare must end each element it starts, because the
// collected XML is inserted as it stands.
template <class Declare>
std::string OdtWriter::StyleName(StyleTable& table, char prefix, std::string key, Declare declare) {
    if (const auto found = table.names.find(key); found != table.names.end()) return found->second;
    std::string name = prefix + std::to_string(++table.count);
    declare(styles_, name);
    if (table.names.size() < kMaxRememberedStyles) table.names.emplace(std::move(key), name);
    return name;
}

void OdtWriter::StartDocument(const DocumentInfo& /*info*/) {
    // Must be the first member and stored uncompressed, so that the file type can be read at the
    // start of the archive.
    package_.AddBytes("mimetype", kMimeType, true);
    // This pointer holds only until the part is ended, and adding or starting another part ends
    // it, so the package takes nothing else before EndDocument.
    body_ = &package_.StartPart("content.xml");
    StartDocumentPart(*body_, "office:document-content");
    FontFaces(*body_);
    body_->Start("office:body");
    body_->Start("office:text");
}

void OdtWriter::StartParagraph(const ParagraphStyle& style) {
    // Called even without a body, and once per paragraph: it clears the pending page break as it
    // answers.
    const bool pageBreak = ParagraphStartsPage();
    if (body_ == nullptr) return;
    // Kept for a page end inside it, whose continuation derives its style.
    paragraphStops_.assign(style.tabStops.begin(), style.tabStops.end());
    paragraph_ = style;
    // From here the kept style reads its stops from the writer's own copy, which lasts until the
    // next StartParagraph.
    paragraph_.tabStops = paragraphStops_;
    paragraph_.table = {};
    OpenParagraph(pageBreak, Part::Whole);
}

void OdtWriter::OpenParagraph(bool pageBreak, Part part) {
    const std::string name =
        StyleName(paragraphStyles_, 'P', ParagraphKey(paragraph_, pageBreak, part),
                  [&](XmlWriter& x, const std::string& n) {
                      DeclareParagraph(x, n, paragraph_, pageBreak, part);
                  });
    XmlWriter& x = *body_;
    x.Start("text:p");
    x.Attribute("text:style-name", name);
    // A space at the start of a paragraph would be dropped, so the first one has to be written as
    // text:s.
    collapses_ = true;
    pendingSpaces_ = 0;
}

void OdtWriter::EndParagraph() {
    ParagraphEnds();
    if (body_ == nullptr) return;
    // Trailing spaces are only counted so far; unless written now, the next OpenParagraph would
    // reset the count and lose them.
    Spaces();
    body_->End();  // text:p
}

void OdtWriter::BreakPageInParagraph() {
    // A paragraph cannot break a page: it ends here and goes on in one that
    // starts the next page, in the span it was in.
    if (body_ == nullptr) return;
    // Written before the span closes, so the spaces keep its formatting, such as an underline.
    Spaces();
    XmlWriter& x = *body_;
    if (spanOpen_) x.End();  // text:span
    x.End();                 // text:p
    OpenParagraph(true, Part::Continuation);
    // spanOpen_ stayed true and spanName_ still names the style, so the span resumes without a new
    // lookup and EndRun later closes exactly this one.
    if (spanOpen_) {
        x.Start("text:span");
        x.Attribute("text:style-name", spanName_);
    }
}

void OdtWriter::StartRun(const RunStyle& style) {
    if (body_ == nullptr) return;
    // Spaces counted before this run go outside its span, or they would take on its formatting.
    Spaces();
    // A run without properties needs no span.
    spanOpen_ = HasRunProperties(style);
    if (!spanOpen_) return;
    spanName_ = StyleName(textStyles_, 'T', TextKey(style),
                          [&](XmlWriter& x, const std::string& n) { DeclareText(x, n, style); });
    XmlWriter& x = *body_;
    x.Start("text:span");
    x.Attribute("text:style-name", spanName_);
}

void OdtWriter::EndRun() {
    if (body_ == nullptr) return;
    Spaces();
    if (spanOpen_) body_->End();  // text:span
    spanOpen_ = false;
}

// Writes the counted spaces so that none collapses: after text, three become a plain space and a
// text:s with count 2; where a space would be lost, a text:s with count 3. A single text:s needs
// no count, as one is its default.
void OdtWriter::Spaces() {
    if (pendingSpaces_ == 0) return;
    XmlWriter& x = *body_;
    size_t n = pendingSpaces_;
    pendingSpaces_ = 0;
    if (!collapses_) {
        x.Text(" ");
        --n;
    }
    if (n > 0) {
        x.Start("text:s");
        if (n > 1) x.Attribute("text:c", static_cast<long long>(n));
        x.End();
    }
    // The last thing written is now a space, so a plain one right after it would be lost.
    collapses_ = true;
}

// Alternates between stretches of text, written at once, and runs of spaces, only counted.
// Counting carries over calls: "a " followed by " b" gives two spaces between the letters, not two
// separate ones of which one collapses. Cutting at the space byte never splits a character, since
// UTF-8 has no such byte inside a longer sequence.
void OdtWriter::Text(std::string_view utf8) {
    if (body_ == nullptr) return;
    XmlWriter& x = *body_;
    size_t start = 0;
    while (start < utf8.size()) {
        const size_t space = utf8.find(' ', start);
        if (space != start) {
            Spaces();
            const size_t end = space == std::string_view::npos ? utf8.size() : space;
            x.Text(utf8.substr(start, end - start));
            collapses_ = false;
            start = end;
            continue;
        }
        // When the text ends in spaces the search finds nothing and returns npos, which min turns
        // into the end of the text.
        const size_t end = std::min(utf8.find_first_not_of(' ', start), utf8.size());
        pendingSpaces_ += end - start;
        start = end;
    }
}

void OdtWriter::Mark(std::string_view element) {
    if (body_ == nullptr) return;
    Spaces();
    body_->Empty(element);
    collapses_ = true;
}

void OdtWriter::Tab(const TabTarget& target) {
    // Usually one tab. For an alignment gap from 0 to a stop at 2160, with other stops at 720 and
    // 1440, it is three, because a reader halts at each.
    for (size_t n = TabsToReach(paragraphStops_, target); n > 0; --n) Mark("text:tab");
}

void OdtWriter::SoftHyphen() {
    if (body_ == nullptr) return;
    Spaces();
    body_->Text("\xC2\xAD");  // U+00AD
    // The hyphen is a character, not an element like a tab, so a plain space after it survives.
    collapses_ = false;
}

void OdtWriter::LineBreak() { Mark("text:line-break"); }

void OdtWriter::EndDocument() {
    if (body_ == nullptr) return;
    // Must run while content.xml is open and before the styles are finished, as the empty
    // paragraph may declare one.
    EnsureParagraph();
    package_.EndPart();  // content.xml, its open elements ended
    // Ending the part destroyed the writer this pointed to.
    body_ = nullptr;
    // The styles held so far reach the spool.
    styles_.Finish();
    if (!WriteStyles(package_.StartPart("styles.xml"), heldStyles_)) {
        // The failure is recorded on the output, and the package is still completed below.
        out_.FailTemporary(heldStyles_.error(), TemporaryWriteFailure(heldStyles_.error()));
    }
    package_.AddBytes("META-INF/manifest.xml", Manifest());
    package_.Finish();
}

}  // namespace fft::formats
