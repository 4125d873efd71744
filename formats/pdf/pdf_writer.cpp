#include "formats/pdf/pdf_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "formats/encoding/utf8.h"
#include "formats/pdf/srgb_profile.h"

namespace fft::formats {
namespace {

// The document's title: the input's base name ("stdin" for "-").
std::string Title(std::string_view name) {
    if (name == "-" || name.empty()) return "stdin";
    const size_t slash = name.find_last_of('/');
    if (slash != std::string_view::npos && slash + 1 < name.size()) name.remove_prefix(slash + 1);
    return ReplaceInvalidUtf8(name);
}

// What every page stream starts with: text and lines in black, in the
// output intent's RGB.
constexpr std::string_view kPageStart = "0 0 0 rg 0 0 0 RG\n";

// The smallest a wide page is drawn.
constexpr double kLeastScale = 0.1;

}  // namespace

PdfWriter::PdfWriter(OutputStream& out, Paper paper)
    : out_(out), file_(out), structure_(file_) {
    if (paper == Paper::A4) {
        width_ = 595.28;
        height_ = 841.89;
    } else {
        width_ = 612;
        height_ = 792;
    }
}

void PdfWriter::StartDocument(const DocumentInfo& info) {
    title_ = Title(info.name);
    std::string error;
    regular_ = PdfFont::Find(PdfFont::Style::Regular, error);
    if (regular_) bold_ = PdfFont::Find(PdfFont::Style::Bold, error);
    if (bold_) profile_ = ReadSrgbProfile(error);
    if (profile_.empty()) {
        failed_ = true;
        out_.Fail(ENOENT, error);
        return;
    }
    content_ = kPageStart;
    line_.Start(0);
}

std::string_view PdfWriter::FontName(const PdfFont& font, const void* writer) {
    return &font == static_cast<const PdfWriter*>(writer)->bold_.get() ? "F1" : "F0";
}

void PdfWriter::EndLine() {
    const double height = line_.Height(lineHeight_);
    const double room = height_ - kTopMargin - kBottomMargin;
    if (pageHasLines_ && used_ + height > room) EndPage();
    used_ += height;
    pageHasLines_ = true;
    // The baseline sits a fifth of the line's height above its bottom.
    const double baseline = height_ - kTopMargin - used_ + height / 5;
    if (!line_.empty()) {
        if (!marked_) {
            content_ += structure_.Open(PageObject());
            marked_ = true;
        }
        widest_ = std::max(widest_, line_.Draw(kSideMargin, baseline, content_, &FontName, this));
    }
    line_.Start(leftIndent_);
}

uint32_t PdfWriter::PageObject() {
    if (pageObject_ == 0) pageObject_ = file_.Reserve();
    return pageObject_;
}

void PdfWriter::CloseMark() {
    if (!marked_) return;
    content_ += "EMC\n";
    marked_ = false;
}

void PdfWriter::EndPage() {
    CloseMark();
    const double room = width_ - 2 * kSideMargin;
    if (widest_ > room) {
        // Lines past the right margin: the page is drawn smaller, from the
        // top left corner of the margins, so that its widest line fits.
        // Rounded down to the hundredths the stream writes, so the line
        // fits, and never below a tenth (a line past ten widths is cut).
        const double scale = std::max(kLeastScale, std::floor(room / widest_ * 100) / 100);
        const double top = height_ - kTopMargin;
        std::string fitted = "q ";
        PutNumber(fitted, scale);
        fitted += " 0 0 ";
        PutNumber(fitted, scale);
        fitted.push_back(' ');
        PutNumber(fitted, kSideMargin * (1 - scale));
        fitted.push_back(' ');
        PutNumber(fitted, top * (1 - scale));
        fitted += " cm\n";
        content_.insert(0, fitted);
        content_ += "Q\n";
    }
    const std::string entries = structure_.EndPage();
    file_.AddPage(width_, height_, content_, pageObject_, entries);
    pageObject_ = 0;
    content_ = kPageStart;
    widest_ = 0;
    used_ = 0;
    pageHasLines_ = false;
}

void PdfWriter::PageBreak(uint32_t /*number*/) {
    if (failed_) return;
    // Inside a paragraph the page end ends the printed line too.
    if (inParagraph_) EndLine();
    EndPage();
}

void PdfWriter::StartParagraph(const ParagraphStyle& style) {
    if (failed_) return;
    inParagraph_ = true;
    leftIndent_ = style.leftIndent;
    lineHeight_ = style.lineHeight;
    line_.Start(style.firstLineIndent);
}

void PdfWriter::EndParagraph() {
    if (failed_) return;
    EndLine();
    CloseMark();
    structure_.EndParagraph();
    inParagraph_ = false;
}

void PdfWriter::Text(std::string_view utf8) {
    if (failed_) return;
    line_.Text(run_, FontFor(run_), utf8);
}

void PdfWriter::Tab(const TabTarget& target) {
    if (failed_) return;
    line_.Tab(target, run_, FontFor(run_));
}

void PdfWriter::LineBreak() {
    if (failed_) return;
    EndLine();
}

void PdfWriter::EndDocument() {
    if (failed_) return;
    CloseMark();
    structure_.EndParagraph();
    EndPage();
    PdfFile::Description description;
    description.catalogEntries = structure_.Finish();
    description.title = title_;
    description.iccProfile = std::move(profile_);
    if (regular_->used()) description.fonts.emplace_back("F0", regular_.get());
    if (bold_->used()) description.fonts.emplace_back("F1", bold_.get());
    file_.Finish(description);
}

}  // namespace fft::formats
