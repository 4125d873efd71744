// What fftconv --version prints: the program's version, the module it
// loads (its path and build, as the module itself reports them), and the
// version of zlib, which deflates docx and odt.
#pragma once

#include <string>

namespace fft::fftconv {

// Writes the version lines for the module at modulePath (empty: the one
// beside fftconv) to standard output; the exit status.
int PrintVersion(const std::string& modulePath);

}  // namespace fft::fftconv
