// The PDF/A-2u file of one document, written straight to the output as the
// document is read: each page's content stream (deflated) and page object
// as the page ends, then at the end the objects only known then: the fonts
// subset to the glyphs used (each with a ToUnicode map), the pages' shared
// resources, the page tree, the sRGB output intent, the XMP metadata that
// names the conformance, the catalog and the cross-reference table.
//
// The file is written by hand rather than with QPDF, which holds every
// object in memory until it writes the file: at one page a few kilobytes,
// gigabytes for a large archive document. Here memory holds the page in
// hand and, per page, its object number and the offsets of its two
// objects, which the page tree and the cross-reference table need.
//
// The file is the same bytes for the same document: the dates are fixed
// (2000-01-01 00:00 UTC, as the office formats' parts) and the document ID
// is a digest of the bytes written before it.
#pragma once

#include <cstdint>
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
    PdfFile(const PdfFile&) = delete;
    PdfFile& operator=(const PdfFile&) = delete;

    // A number for an object written later (with WriteObject or AddPage).
    uint32_t Reserve();
    // A page of width x height points drawn by content, written now as
    // object number (0: a new one), entries added to its dictionary.
    void AddPage(double width, double height, std::string_view content, uint32_t number = 0,
                 std::string_view entries = {});
    // An object: its body (a dictionary, an array), as number (0: a new
    // one); returns its number.
    uint32_t Object(std::string_view body, uint32_t number = 0);

    struct Description {
        std::string title;        // UTF-8
        std::string iccProfile;   // the sRGB profile's bytes
        // The fonts the pages name, with the name they use.
        std::vector<std::pair<std::string, const PdfFont*>> fonts;
        std::string catalogEntries;  // added to the catalog's dictionary
    };
    // Writes the rest of the file.
    void Finish(const Description& description);

   private:
    // The objects whose numbers the pages name before they are written.
    static constexpr uint32_t kCatalog = 1, kPageTree = 2, kResources = 3;
    // For StartObject: write the header if due, and start no object.
    static constexpr uint32_t kNoObject = UINT32_MAX;

    void Put(std::string_view bytes);
    // Starts object number (a new one when 0) and returns its number; the
    // header comes first.
    uint32_t StartObject(uint32_t number = 0);
    // A stream object: dictionary entries, then data deflated (or kept as
    // it is when raw).
    uint32_t Stream(std::string_view entries, std::string_view data, bool raw = false);

    OutputStream& out_;
    bool started_ = false;
    uint64_t written_ = 0;          // bytes of the file so far
    uint64_t digest_[2] = {0, 0};   // of the bytes so far, for the ID
    std::vector<uint64_t> offsets_;  // of object 1, 2, ...; 0 until written
    std::vector<uint32_t> pages_;   // the page objects
};

}  // namespace fft::formats
