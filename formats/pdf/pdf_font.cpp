#include "formats/pdf/pdf_font.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

namespace fft::formats {
namespace {

constexpr std::string_view kFamily = "Liberation Mono";
// The Debian package that installs the family.
constexpr std::string_view kFontPackage = "fonts-liberation2";

std::string_view StyleName(PdfFont::Style style) {
    switch (style) {
        case PdfFont::Style::Regular: return "Regular";
        case PdfFont::Style::Bold: return "Bold";
        case PdfFont::Style::Italic: return "Italic";
        case PdfFont::Style::BoldItalic: return "Bold Italic";
    }
    return "Regular";
}

// fontconfig's library, set up the first time a face is looked for. Under
// the leak checker it is finished at exit, which frees the caches it keeps
// for the process (the default languages, the program's name) that would
// otherwise be reported as leaks. Otherwise it is left to the end of the
// process: the Python package shares the process with whatever else uses
// fontconfig, which finishing it under them at exit would break.
#if defined(__SANITIZE_ADDRESS__)
#define FFT_FINISH_FONTCONFIG 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FFT_FINISH_FONTCONFIG 1
#endif
#endif
struct Fontconfig {
    bool ready = FcInit() == FcTrue;
#ifdef FFT_FINISH_FONTCONFIG
    ~Fontconfig() {
        if (ready) FcFini();
    }
#endif
};

// Whether fontconfig may be called from several threads at once depends
// on how it was built (its own locks start up lazily, unseen by the thread
// sanitizer); the lookups, one or two per document, take turns.
std::mutex g_fontconfig;

// The file and face index of the family's face in style, as fontconfig
// matches it; false when the match is another family (fontconfig always
// answers with some font).
bool Match(PdfFont::Style style, std::string& file, int& index) {
    const std::lock_guard<std::mutex> turn(g_fontconfig);
    static const Fontconfig fontconfig;
    if (!fontconfig.ready) return false;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    const std::string family(kFamily);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    const bool bold = style == PdfFont::Style::Bold || style == PdfFont::Style::BoldItalic;
    const bool italic = style == PdfFont::Style::Italic || style == PdfFont::Style::BoldItalic;
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return false;
    bool found = false;
    FcChar8* matchedFamily = nullptr;
    FcChar8* path = nullptr;
    int weight = 0, slant = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        std::string_view(reinterpret_cast<const char*>(matchedFamily)) == kFamily &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch &&
        FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch &&
        (weight >= FC_WEIGHT_BOLD) == bold && (slant != FC_SLANT_ROMAN) == italic) {
        file = reinterpret_cast<const char*>(path);
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
        found = true;
    }
    FcPatternDestroy(match);
    return found;
}

int16_t Int16At(const char* data, unsigned length, unsigned offset) {
    if (offset + 2 > length) return 0;
    return static_cast<int16_t>((static_cast<uint8_t>(data[offset]) << 8) |
                                static_cast<uint8_t>(data[offset + 1]));
}

}  // namespace

std::unique_ptr<PdfFont> PdfFont::Find(Style style, std::string& error) {
    std::string file;
    int index = 0;
    const std::string face = std::string(kFamily) + " " + std::string(StyleName(style));
    if (!Match(style, file, index)) {
        error = "no font " + face + " is installed (Debian package " + std::string(kFontPackage) +
                ")";
        return nullptr;
    }
    std::unique_ptr<PdfFont> font(new PdfFont());
    if (!font->Load(file, index, error)) {
        error = "cannot read the font " + face + " in '" + file + "' (Debian package " +
                std::string(kFontPackage) + ")";
        return nullptr;
    }
    return font;
}

PdfFont::~PdfFont() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
}

bool PdfFont::Load(const std::string& file, int index, std::string& /*error*/) {
    blob_ = hb_blob_create_from_file_or_fail(file.c_str());
    if (blob_ == nullptr) return false;
    face_ = hb_face_create(blob_, static_cast<unsigned>(index));
    unitsPerEm_ = static_cast<int>(hb_face_get_upem(face_));
    if (hb_face_get_glyph_count(face_) == 0 || unitsPerEm_ <= 0) return false;
    font_ = hb_font_create(face_);
    hb_codepoint_t q = 0;
    if (!hb_font_get_nominal_glyph(font_, '?', &q)) return false;
    question_ = static_cast<uint16_t>(q);

    std::array<char, 128> name{};
    unsigned size = name.size();
    hb_ot_name_get_utf8(face_, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &size,
                        name.data());
    postScriptName_.assign(name.data(), size);
    if (postScriptName_.empty()) postScriptName_ = "LiberationMono";

    hb_position_t position = 0;
    if (hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &position))
        metrics_.ascent = Scaled(position);
    if (hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &position))
        metrics_.descent = Scaled(position);
    if (hb_ot_metrics_get_position(font_, HB_OT_METRICS_TAG_CAP_HEIGHT, &position))
        metrics_.capHeight = Scaled(position);
    hb_blob_t* head = hb_face_reference_table(face_, HB_TAG('h', 'e', 'a', 'd'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(head, &length);
    for (unsigned i = 0; i < 4; ++i) metrics_.bbox[i] = Scaled(Int16At(data, length, 36 + 2 * i));
    // macStyle's bit 0: bold.
    metrics_.bold = (Int16At(data, length, 44) & 1) != 0;
    hb_blob_destroy(head);
    hb_blob_t* post = hb_face_reference_table(face_, HB_TAG('p', 'o', 's', 't'));
    data = hb_blob_get_data(post, &length);
    metrics_.italicAngle = Int16At(data, length, 4);  // the integer part of a 16.16 angle
    hb_blob_destroy(post);

    const unsigned glyphs = std::min(hb_face_get_glyph_count(face_), 0x10000u);
    advances_.resize(glyphs);
    firstUse_.assign(glyphs, 0);
    for (unsigned g = 0; g < glyphs; ++g)
        advances_[g] = static_cast<int16_t>(Scaled(hb_font_get_glyph_h_advance(font_, g)));
    latin_.resize(256);
    for (char32_t c = 0; c < 256; ++c) {
        hb_codepoint_t g = 0;
        latin_[c] = hb_font_get_nominal_glyph(font_, c, &g) && g != 0 ? static_cast<uint16_t>(g)
                                                                       : question_;
    }
    return true;
}

int PdfFont::Scaled(int64_t units) const {
    return static_cast<int>(units * 1000 / unitsPerEm_);
}

uint16_t PdfFont::Glyph(char32_t c) {
    uint16_t glyph = question_;
    if (c < latin_.size()) {
        glyph = latin_[c];
    } else {
        hb_codepoint_t g = 0;
        if (hb_font_get_nominal_glyph(font_, c, &g) && g != 0 && g < firstUse_.size())
            glyph = static_cast<uint16_t>(g);
    }
    if (firstUse_[glyph] == 0) [[unlikely]] {
        firstUse_[glyph] = 1 + (glyph == question_ ? U'?' : c);
        ++used_;
    }
    return glyph;
}

std::vector<std::pair<uint16_t, char32_t>> PdfFont::unicode() const {
    std::vector<std::pair<uint16_t, char32_t>> used;
    used.reserve(used_);
    for (size_t g = 0; g < firstUse_.size(); ++g)
        if (firstUse_[g] != 0) used.emplace_back(static_cast<uint16_t>(g), firstUse_[g] - 1);
    return used;
}

int PdfFont::Advance(uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : 0;
}

std::string PdfFont::Subset() const {
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (input == nullptr) return {};
    hb_set_t* glyphs = hb_subset_input_glyph_set(input);
    hb_set_add(glyphs, 0);
    for (const auto& [glyph, c] : unicode()) hb_set_add(glyphs, glyph);
    // Unicode mappings are not needed: the page streams name glyphs.
    hb_set_clear(hb_subset_input_unicode_set(input));
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    hb_face_t* subset = hb_subset_or_fail(face_, input);
    hb_subset_input_destroy(input);
    if (subset == nullptr) return {};
    hb_blob_t* blob = hb_face_reference_blob(subset);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::string bytes(data == nullptr ? "" : std::string(data, length));
    hb_blob_destroy(blob);
    hb_face_destroy(subset);
    return bytes;
}

}  // namespace fft::formats
