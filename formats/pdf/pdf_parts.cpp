#include "formats/pdf/pdf_parts.h"

#include <hb.h>

#include "formats/pdf/pdf_font.h"
#include "formats/pdf/srgb_profile.h"

namespace fft::formats {

std::string PdfPartsLine() {
    std::string line = std::string("HarfBuzz ") + hb_version_string() + "; ";
    std::string error;
    // The faces the writer draws with: regular, and bold for bold runs.
    if (PdfFont::Find(PdfFont::Style::Regular, error) &&
        PdfFont::Find(PdfFont::Style::Bold, error)) {
        line += "Liberation Mono Regular and Bold found";
    } else {
        line += error;
    }
    line += "; ";
    if (!ReadSrgbProfile(error).empty()) {
        line += "sRGB profile found";
    } else {
        line += error;
    }
    return line;
}

}  // namespace fft::formats
