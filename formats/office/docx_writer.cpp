/*
 * Writes a document as a WordprocessingML package, its body streamed as the listener calls arrive.
 * StartDocument adds the leading parts and opens the body, to which body_ points until EndDocument
 * closes it and adds the remaining parts. A paragraph with a stop aligned on a character other
 * than '.' is held: its runs gather in held_ while charStops_ measures them, and Release writes
 * the paragraph's start with the shifted stops, then the held runs. Other paragraphs go straight
 * to the body. The first text opens a w:t, which is closed before a marker or the run's end.
 */
#include "formats/office/docx_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fft::formats {
namespace {

constexpr std::string_view kWordNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Letter, 8.5 x 11 inches, in twips; margins leave the 8-inch text width.
constexpr long long kPageWidth = 12240;
constexpr long long kPageHeight = 15840;
// 12240 less 360 on either side leaves 11520 twips, 80 columns of 144 at 12 pt.
constexpr long long kSideMargin = 360;
constexpr long long kTopMargin = 720;
// Past the last stop a tab goes to the next multiple of 5 columns.
constexpr long long kDefaultTabStop = 720;
// w:sz is in half points; Word takes 2 to 3276.
constexpr uint32_t kMinHalfPoints = 2;
constexpr uint32_t kMaxHalfPoints = 3276;
// A run that sets no height has the document default, 12 pt.
constexpr uint32_t kDefaultHalfPoints = 24;

// WordprocessingML names five leaders; any other character is drawn as dots.
std::string_view Leader(char32_t c) {
    switch (c) {
        case 0:
        case U' ': return "none";
        case U'-': return "hyphen";
        case U'_': return "underscore";
        case U'\u00B7': return "middleDot";
        default: return "dot";
    }
}

// The names in the Overrides must match those the parts are added to the package by, with a slash
// in front. A new part needs an entry here too, as the default for xml does not tell its kind.
std::string ContentTypes() {
    XmlWriter x;
    StartPart(x, "Types",
              {{"xmlns", "http://schemas.openxmlformats.org/package/2006/content-types"}});
    const std::pair<std::string_view, std::string_view> defaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
    };
    for (const auto& [extension, type] : defaults) {
        x.Start("Default");
        x.Attribute("Extension", extension);
        x.Attribute("ContentType", type);
        x.End();
    }
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"/word/document.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"/word/settings.xml",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
    };
    for (const auto& [name, type] : parts) {
        x.Start("Override");
        x.Attribute("PartName", name);
        x.Attribute("ContentType", type);
        x.End();
    }
    return PartBytes(x);
}

// Ids run rId1, rId2 in the order of targets. A target is relative to the folder of the part the
// relationships belong to, so "styles.xml" for the document means word/styles.xml.
std::string Relationships(
    std::initializer_list<std::pair<std::string_view, std::string_view>> targets) {
    XmlWriter x;
    StartPart(x, "Relationships",
              {{"xmlns", "http://schemas.openxmlformats.org/package/2006/relationships"}});
    int id = 0;
    for (const auto& [type, target] : targets) {
        x.Start("Relationship");
        x.Attribute("Id", "rId" + std::to_string(++id));
        x.Attribute("Type", type);
        x.Attribute("Target", target);
        x.End();
    }
    return PartBytes(x);
}

// The document defaults: the monospace family at 12 pt, paragraphs without
// spacing around them, single line spacing.
std::string Styles() {
    XmlWriter x;
    StartPart(x, "w:styles", {{"xmlns:w", kWordNamespace}});
    x.Start("w:docDefaults");
    x.Start("w:rPrDefault");
    x.Start("w:rPr");
    x.Start("w:rFonts");
    for (const char* slot : {"w:ascii", "w:hAnsi", "w:cs", "w:eastAsia"}) {
        x.Attribute(slot, "Courier New");
    }
    x.End();
    // A run without a height writes no w:sz and takes this one, and StartRun measures such a run
    // by the same constant; the two must agree.
    x.Empty("w:sz", "w:val", kDefaultHalfPoints);
    x.Empty("w:szCs", "w:val", kDefaultHalfPoints);
    x.End();
    x.End();
    x.Start("w:pPrDefault");
    x.Start("w:pPr");
    x.Start("w:spacing");
    x.Attribute("w:before", 0);
    x.Attribute("w:after", 0);
    // With the rule auto the value counts 240ths of a line, not twips.
    x.Attribute("w:line", 240);
    x.Attribute("w:lineRule", "auto");
    x.End();
    x.End();
    x.End();
    x.End();
    x.Start("w:style");
    x.Attribute("w:type", "paragraph");
    x.Attribute("w:default", "1");
    x.Attribute("w:styleId", "Normal");
    x.Empty("w:name", "w:val", "Normal");
    return PartBytes(x);
}

std::string Settings() {
    XmlWriter x;
    StartPart(x, "w:settings", {{"xmlns:w", kWordNamespace}});
    x.Empty("w:defaultTabStop", "w:val", kDefaultTabStop);
    // A line of a paragraph kept line by line ends in a w:br; in a
    // justified paragraph it stays as the printed page shows it, not
    // stretched to the margin.
    x.Start("w:compat");
    x.Empty("w:doNotExpandShiftReturn");
    x.End();
    return PartBytes(x);
}

}  // namespace

void DocxWriter::StartDocument(const DocumentInfo& /*info*/) {
    // The parts before the body, which say nothing that depends on it.
    package_.AddBytes("[Content_Types].xml", ContentTypes());
    package_.AddBytes(
        "_rels/.rels",
        Relationships({{"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "officeDocument",
                        "word/document.xml"}}));
    body_ = &package_.StartPart("word/document.xml");
    XmlWriter& x = *body_;
    StartPart(x, "w:document", {{"xmlns:w", kWordNamespace}, {"xmlns:r", kRelationshipsNamespace}});
    x.Start("w:body");
}

void DocxWriter::StartParagraph(const ParagraphStyle& style) {
    const bool pageBreak = ParagraphStartsPage();
    if (body_ == nullptr) return;
    stops_.assign(style.tabStops.begin(), style.tabStops.end());
    if (!charStops_.Begin(style.tabStops)) {
        WriteParagraphStart(style, pageBreak);
        return;
    }
    // Held until its end, when its cells on those stops are measured.
    heldStyle_ = style;
    // The held style outlives this call, so its stops come from the writer's own copy, and the
    // table columns, which nothing here reads, are dropped.
    heldStyle_.tabStops = stops_;
    heldStyle_.table = {};
    heldPageBreak_ = pageBreak;
    holding_ = true;
}

// Opens w:p, which stays open for the runs, and writes the whole of w:pPr. As w:pPr comes before
// the runs, a paragraph whose stops depend on its text has to keep its runs back until this is
// called.
void DocxWriter::WriteParagraphStart(const ParagraphStyle& style, bool pageBreak) {
    XmlWriter& x = *body_;
    x.Start("w:p");
    x.Start("w:pPr");
    // The children of w:pPr in the order the schema gives them.
    if (pageBreak) x.Empty("w:pageBreakBefore");
    if (!style.tabStops.empty()) {
        std::vector<TabStop> stops = StopsByPosition(style);
        if (charStops_.measuring()) {
            for (TabStop& stop : stops) {
                if (!CharAlignedStops::Needs(stop)) continue;
                const std::optional<int32_t> shift = charStops_.Shift(stop);
                if (!shift) continue;  // no cell reached it: it stays a decimal stop
                // A right stop ends the text at its position: with ',' aligned at 5760 and cells
                // ending in ",50" at 12 pt the shift is 432, so the stop goes to 6192 and the ','
                // still starts at 5760.
                stop.kind = TabStop::Kind::Right;
                stop.position = static_cast<int32_t>(
                    std::min<int64_t>(int64_t{stop.position} + *shift, INT32_MAX));
            }
            // A shift can carry a stop past its neighbour: 5760 moved to 6192 passes a stop at
            // 6000.
            std::stable_sort(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
                return a.position < b.position;
            });
        }
        x.Start("w:tabs");
        for (const TabStop& stop : stops) {
            x.Start("w:tab");
            x.Attribute("w:val", TabAlignment(stop.kind, "decimal"));
            x.Attribute("w:leader", Leader(stop.leaderChar));
            x.Attribute("w:pos", stop.position);
            x.End();
        }
        x.End();
    }
    // The rule atLeast lets a line with taller letters grow beyond this height.
    if (style.lineHeight && *style.lineHeight > 0) {
        x.Start("w:spacing");
        x.Attribute("w:line", *style.lineHeight);
        x.Attribute("w:lineRule", "atLeast");
        x.End();
    }
    if (style.leftIndent != 0 || style.firstLineIndent != 0) {
        x.Start("w:ind");
        x.Attribute("w:left", style.leftIndent);
        // int64: the difference of two int32 values may not fit in one.
        const int64_t first = int64_t{style.firstLineIndent} - style.leftIndent;
        if (first >= 0) {
            x.Attribute("w:firstLine", first);
        } else {
            x.Attribute("w:hanging", -first);
        }
        x.End();
    }
    if (style.alignment == ParagraphStyle::Alignment::Justified) x.Empty("w:jc", "w:val", "both");
    x.End();  // w:pPr
}

// The order matters: the start needs the widths that Stop clears, and the held runs must follow
// w:pPr. When Text leads here by way of ReleaseIfFull, w:r and w:t are still open. Tabs and text
// after an early release are no longer measured.
void DocxWriter::Release() {
    if (!holding_) return;
    holding_ = false;
    WriteParagraphStart(heldStyle_, heldPageBreak_);
    charStops_.Stop();
    body_->Append(held_);
}

// Bounds the memory of a long paragraph; the shifts then rest on the cells ended so far.
void DocxWriter::ReleaseIfFull() {
    if (holding_ && held_.bytes().size() > kMaxHeldParagraph) Release();
}

void DocxWriter::EndParagraph() {
    ParagraphEnds();
    if (body_ == nullptr) return;
    // The last cell has no tab after it, so it is counted here, before Release asks for the
    // shifts.
    charStops_.EndCell();
    Release();
    body_->End();  // w:p
}

void DocxWriter::StartRun(const RunStyle& style) {
    if (body_ == nullptr) return;
    // Set for a run without a height too, as Text measures with it. A height of 1 is raised to 2.
    runHalfPoints_ = style.fontHeight
                         ? std::clamp(*style.fontHeight, kMinHalfPoints, kMaxHalfPoints)
                         : kDefaultHalfPoints;
    runOpen_ = true;
    XmlWriter& x = Xml();
    x.Start("w:r");
    if (!HasRunProperties(style)) return;
    // The children of w:rPr in the order the schema gives them.
    x.Start("w:rPr");
    if (style.bold) x.Empty("w:b");
    if (style.strike) x.Empty("w:strike");
    if (style.fontHeight) {
        x.Empty("w:sz", "w:val", runHalfPoints_);
        x.Empty("w:szCs", "w:val", runHalfPoints_);
    }
    if (style.underline) x.Empty("w:u", "w:val", "single");
    if (style.superscript || style.subscript) {
        // w:vertAlign holds one value, so superscript wins where both are set.
        x.Empty("w:vertAlign", "w:val", style.superscript ? "superscript" : "subscript");
    }
    x.End();  // w:rPr
}

void DocxWriter::EndText() {
    if (!textOpen_) return;
    textOpen_ = false;
    Xml().End();  // w:t
}

void DocxWriter::EndRun() {
    if (body_ == nullptr) return;
    EndText();
    Xml().End();  // w:r
    runOpen_ = false;
    ReleaseIfFull();
}

void DocxWriter::Text(std::string_view utf8) {
    if (body_ == nullptr) return;
    if (holding_) charStops_.Text(utf8, runHalfPoints_);
    XmlWriter& x = Xml();
    if (!textOpen_) {
        textOpen_ = true;
        // Text calls in a row share one w:t. Without xml:space a reader may drop the blanks at its
        // ends.
        x.Start("w:t");
        x.Attribute("xml:space", "preserve");
    }
    x.Text(utf8);
    ReleaseIfFull();
}

void DocxWriter::Mark(std::string_view element) {
    if (body_ == nullptr) return;
    // A marker is a sibling of w:t inside the run, so open text is closed first; the next Text
    // opens a new w:t.
    EndText();
    Xml().Empty(element);
}

void DocxWriter::Tab(const TabTarget& target) {
    if (holding_) charStops_.Tab(target);
    // One tab may take several w:tab, as each moves on by one stop. The count goes by the stops
    // the paragraph came with, not the shifted ones.
    for (size_t n = TabsToReach(stops_, target); n > 0; --n) Mark("w:tab");
}

void DocxWriter::SoftHyphen() { Mark("w:softHyphen"); }

void DocxWriter::LineBreak() {
    charStops_.EndCell();
    Mark("w:br");
}

void DocxWriter::BreakPageInParagraph() {
    if (body_ == nullptr) return;
    charStops_.EndCell();
    EndText();
    XmlWriter& x = Xml();
    // The layer hands it inside a run; a run of its own where it did not.
    if (!runOpen_) x.Start("w:r");
    x.Empty("w:br", "w:type", "page");
    if (!runOpen_) x.End();
}

void DocxWriter::EndDocument() {
    if (body_ == nullptr) return;
    EnsureParagraph();
    XmlWriter& x = *body_;
    // The body's w:sectPr has to be its last child, so it waits for the last paragraph.
    x.Start("w:sectPr");
    x.Start("w:pgSz");
    x.Attribute("w:w", kPageWidth);
    x.Attribute("w:h", kPageHeight);
    x.End();
    x.Start("w:pgMar");
    x.Attribute("w:top", kTopMargin);
    x.Attribute("w:right", kSideMargin);
    x.Attribute("w:bottom", kTopMargin);
    x.Attribute("w:left", kSideMargin);
    x.Attribute("w:header", kTopMargin / 2);
    x.Attribute("w:footer", kTopMargin / 2);
    x.Attribute("w:gutter", 0);
    x.End();
    x.End();  // w:sectPr

    package_.EndPart();
    // The part is ended, so the pointer is dropped; a later call that tests it returns without
    // writing.
    body_ = nullptr;
    package_.AddBytes(
        "word/_rels/document.xml.rels",
        Relationships(
            {{"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles",
              "styles.xml"},
             {"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings",
              "settings.xml"}}));
    package_.AddBytes("word/styles.xml", Styles());
    package_.AddBytes("word/settings.xml", Settings());
    package_.Finish();
}

}  // namespace fft::formats
