// The PDF/A-2u file of one document, written with QPDF: the page streams
// are set aside in an anonymous temporary file as each page ends, and at
// the end the file's objects are made (the pages, the fonts subset to the
// glyphs used, with a ToUnicode map each, the sRGB output intent and the
// XMP metadata that names the conformance) and QPDF writes them, the page
// streams read back from the temporary file as they are written, to the
// output. Memory holds a page at a time and a few numbers per page.
//
// The file is the same bytes for the same document: the dates are fixed
// (2000-01-01 00:00 UTC, as the office formats' parts) and the document ID
// is QPDF's deterministic one, a digest of the file's contents.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/output/output_stream.h"
#include "formats/pdf/pdf_font.h"

namespace fft::formats {

class PdfFile {
   public:
    // out must outlive the file.
    explicit PdfFile(OutputStream& out) : out_(out) {}
    ~PdfFile();
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // A page of width x height points drawn by content.
    void AddPage(double width, double height, std::string_view content);
    size_t pages() const { return pages_.size(); }

    struct Description {
        std::string title;        // UTF-8
        std::string iccProfile;   // the sRGB profile's bytes
        // The fonts the pages name, with the name they use.
        std::vector<std::pair<std::string, const PdfFont*>> fonts;
    };
    // Writes the file to out; a failure fails out.
    void Finish(const Description& description);

   private:
    struct Page {
        uint64_t offset = 0;
        uint64_t size = 0;
        double width = 0;
        double height = 0;
    };

    OutputStream& out_;
    std::FILE* spool_ = nullptr;  // the page streams, one after another
    uint64_t spooled_ = 0;
    bool failed_ = false;
    std::vector<Page> pages_;
};

}  // namespace fft::formats
