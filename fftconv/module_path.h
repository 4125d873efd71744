// Where fftconv finds the filter module when --module is not given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fft::fftconv {

// The module beside the running program (see ModulePathBeside), with the
// library directory of the installed layout. Nothing when the program's own
// path cannot be read (errno tells why).
std::optional<std::string> DefaultModulePath();

// Where a program at programPath finds libfftfilter.so: in libDir, the
// installed library directory relative to the program's directory
// (<dir>/<libDir>/libfftfilter.so), when that file exists; otherwise in the
// build tree's lib/ beside bin/ (<dir>/../lib/libfftfilter.so) when that one
// exists; otherwise the installed path, so that an error names where an
// installed fftconv looks.
std::string ModulePathBeside(std::string_view programPath, std::string_view libDir);

}  // namespace fft::fftconv
