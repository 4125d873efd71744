/*
 * Turns the running executable's path into a module path by testing on disk which layout it sits
 * in; nothing is cached, so each call looks again.
 */
#include "fftconv/module_path.h"

#include <unistd.h>

// The library directory relative to the program directory in the installed
// layout, e.g. "../lib" or "../lib/x86_64-linux-gnu"; set by the build from
// the install directories.
#ifndef FFT_INSTALLED_LIB_DIR
#error "FFT_INSTALLED_LIB_DIR must name the installed library directory relative to bin"
#endif

namespace fft::fftconv {
namespace {

constexpr std::string_view kModuleName = "libfftfilter.so";
constexpr std::string_view kBuildTreeLibDir = "../lib";

// Leaves ".." steps unresolved: "/usr/bin" and "../lib" give "/usr/bin/../lib/libfftfilter.so".
std::string Join(std::string_view dir, std::string_view libDir) {
    std::string path(dir);
    path += '/';
    path += libDir;
    path += '/';
    path += kModuleName;
    return path;
}

// F_OK asks only for presence, so an unreadable file counts, while a dangling link does not.
bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string ModulePathBeside(std::string_view programPath, std::string_view libDir) {
    const size_t slash = programPath.rfind('/');
    // "/fftconv" gives an empty dir, which Join still turns into a path from the root.
    const std::string_view dir =
        slash == programPath.npos ? std::string_view(".") : programPath.substr(0, slash);
    std::string installed = Join(dir, libDir);
    if (Exists(installed)) return installed;
    std::string buildTree = Join(dir, kBuildTreeLibDir);
    if (Exists(buildTree)) return buildTree;
    return installed;
}

std::optional<std::string> DefaultModulePath() {
    char self[4096];
    // readlink writes no terminating NUL, so n alone bounds the view below.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return std::nullopt;
    return ModulePathBeside(std::string_view(self, static_cast<size_t>(n)), FFT_INSTALLED_LIB_DIR);
}

}  // namespace fft::fftconv
