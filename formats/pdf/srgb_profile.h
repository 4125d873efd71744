// The sRGB ICC profile a PDF/A file embeds in its output intent, read from
// the profiles Debian installs under /usr/share/color/icc.
#pragma once

#include <string>

namespace fft::formats {

// The profile's bytes, or empty with error set to one line that names what
// is missing and the Debian package that provides it.
std::string ReadSrgbProfile(std::string& error);

}  // namespace fft::formats
