// One face of the monospace family the PDF writer draws with, Liberation
// Mono, found through fontconfig (never by a path of its own) and read
// with HarfBuzz: the glyph of each character drawn, its advance, the
// face's metrics for the font descriptor, and at the end of the document a
// subset of the face holding the glyphs used. The subset keeps every
// glyph's id (the others left empty), so page streams written before the
// end name the glyphs by the ids they will have in the embedded font, and
// the CIDs of the Identity-H font are those glyph ids.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace fft::formats {

class PdfFont {
   public:
    enum class Style : uint8_t { Regular, Bold, Italic, BoldItalic };

    // The face of the style, or null with error set to one line that names
    // it and the Debian package that provides it.
    static std::unique_ptr<PdfFont> Find(Style style, std::string& error);
    ~PdfFont();
    PdfFont(const PdfFont&) = delete;
    PdfFont& operator=(const PdfFont&) = delete;

    // The glyph that draws c, which is recorded as used; a character the
    // face lacks is drawn as '?' (the face's empty glyph may not be
    // named in a PDF/A file).
    uint16_t Glyph(char32_t c);
    // A glyph's advance in thousandths of the font size.
    int Advance(uint16_t glyph) const;
    bool used() const { return used_ > 0; }
    // The glyphs used, by id, each with the character it was first used for.
    std::vector<std::pair<uint16_t, char32_t>> unicode() const;

    // The PostScript name of the face ("LiberationMono-Bold").
    const std::string& postScriptName() const { return postScriptName_; }
    // Metrics in thousandths of the font size.
    struct Metrics {
        int ascent = 0, descent = 0, capHeight = 0;
        int bbox[4] = {0, 0, 0, 0};
        int italicAngle = 0;
        bool bold = false;
    };
    const Metrics& metrics() const { return metrics_; }
    // The face cut down to the glyphs used, a TrueType font program; empty
    // when HarfBuzz cannot make it.
    std::string Subset() const;

   private:
    PdfFont() = default;
    bool Load(const std::string& file, int index, std::string& error);
    int Scaled(int64_t units) const;

    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    int unitsPerEm_ = 1000;
    uint16_t question_ = 0;
    std::string postScriptName_;
    Metrics metrics_;
    // By glyph id: 1 + the character it was first used for; 0 while unused.
    std::vector<char32_t> firstUse_;
    size_t used_ = 0;  // glyphs used
    std::vector<int16_t> advances_;  // of every glyph, thousandths of the size
    // The glyphs of Latin-1, looked up once.
    std::vector<uint16_t> latin_;
};

}  // namespace fft::formats
