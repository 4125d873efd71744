// What the PDF writer takes from the system at run time (the faces of
// Liberation Mono through fontconfig, an sRGB ICC profile) and the HarfBuzz
// it subsets them with, told in one line for fftconv --version.
#pragma once

#include <string>

namespace fft::formats {

// "HarfBuzz X.Y.Z; Liberation Mono Regular and Bold found; sRGB profile
// found", or in place of a part found the line a PDF conversion would fail
// with for lack of it.
std::string PdfPartsLine();

}  // namespace fft::formats
