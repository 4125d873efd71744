// Where fftconv finds the filter module when --module is not given.
#pragma once

#include <optional>
#include <string>

namespace fft::host {

// The module next to the running program: <program's directory>/../lib/
// libfftfilter.so. Nothing when the program's own path cannot be read
// (errno tells why).
std::optional<std::string> DefaultModulePath();

}  // namespace fft::host
