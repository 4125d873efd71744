/*
 * Builds the default module path from the program's own: /opt/bin/fftconv gives
 * /opt/bin/../lib/libfftfilter.so.
 */
#include "module_path.h"

#include <unistd.h>

namespace fft::host {

std::optional<std::string> DefaultModulePath() {
    char self[4096];
    // readlink writes no terminator, so n sets the string's length.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == path.npos) return std::nullopt;
    return path.substr(0, slash) + "/../lib/libfftfilter.so";
}

}  // namespace fft::host
