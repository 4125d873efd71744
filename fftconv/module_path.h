// Where fftconv finds the filter module when --module is not given.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fft::fftconv {

// The module beside the running program (see ModulePathBeside), with the
// library directory of the installed layout. The program is where
// /proc/self/exe leads; without /proc (a minimal container), the name the
// program was started by, as the dynamic loader keeps it, looked up on
// PATH when it holds no '/'. Nothing when neither tells (errno says why).
std::optional<std::string> DefaultModulePath();

// The first executable regular file called name in the folders of search
// (a PATH value: ':'-separated, an empty entry meaning the working folder),
// as that folder and name joined; nothing when there is none.
std::optional<std::string> FindOnPath(std::string_view name, std::string_view search);

// Where a program at programPath finds libfftfilter.so, which lies in a
// folder fftfilter/ of its own below a library directory: below libDir, the
// installed library directory relative to the program's directory
// (<dir>/<libDir>/fftfilter/libfftfilter.so), when that file exists;
// otherwise below the build tree's lib/ beside bin/
// (<dir>/../lib/fftfilter/libfftfilter.so) when that one exists; otherwise
// the installed path, so that an error names where an installed fftconv
// looks.
std::string ModulePathBeside(std::string_view programPath, std::string_view libDir);

}  // namespace fft::fftconv
