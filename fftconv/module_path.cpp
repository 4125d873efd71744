/*
 * Derives the module's path from the location of the running program. DefaultModulePath takes that
 * location from /proc/self/exe, else from the name the loader reports, which FindOnPath resolves
 * when it has no slash. Either way ModulePathBeside builds the candidates and picks one by
 * existence alone; nothing is loaded here.
 */
#include "fftconv/module_path.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// The library directory relative to the program directory in the installed
// layout, e.g. "../lib" or "../lib/x86_64-linux-gnu"; set by the build from
// the install directories.
#ifndef FFT_INSTALLED_LIB_DIR
#error "FFT_INSTALLED_LIB_DIR must name the installed library directory relative to bin"
#endif

namespace fft::fftconv {
namespace {

// The module lies in a folder of its own below the library directory.
constexpr std::string_view kModuleName = "fftfilter/libfftfilter.so";
constexpr std::string_view kBuildTreeLibDir = "../lib";

std::string Join(std::string_view dir, std::string_view libDir) {
    std::string path(dir);
    path += '/';
    path += libDir;
    path += '/';
    path += kModuleName;
    return path;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace

std::string ModulePathBeside(std::string_view programPath, std::string_view libDir) {
    const size_t slash = programPath.rfind('/');
    const std::string_view dir =
        slash == programPath.npos ? std::string_view(".") : programPath.substr(0, slash);
    // For "/usr/bin/fftconv" and "../lib" this is "/usr/bin/../lib/fftfilter/libfftfilter.so"; the
    // ".." stays for the system to resolve.
    std::string installed = Join(dir, libDir);
    if (Exists(installed)) return installed;
    std::string buildTree = Join(dir, kBuildTreeLibDir);
    if (Exists(buildTree)) return buildTree;
    return installed;
}

std::optional<std::string> FindOnPath(std::string_view name, std::string_view search) {
    if (name.empty()) return std::nullopt;
    // The bound is inclusive so that a trailing ':' yields its empty entry: "/bin:" has size 5,
    // and start goes 0, 5, 6. An empty search likewise gives one round, in the working folder.
    for (size_t start = 0; start <= search.size();) {
        const size_t end = std::min(search.find(':', start), search.size());
        const std::string_view folder = search.substr(start, end - start);
        std::string candidate(folder.empty() ? std::string_view(".") : folder);
        candidate += '/';
        candidate += name;
        // A folder can pass the X_OK test too, so the file type is checked first.
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> DefaultModulePath() {
    char self[4096];
    // readlink writes no terminating NUL, so the length has to come from n.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        return ModulePathBeside(std::string_view(self, static_cast<size_t>(n)),
                                FFT_INSTALLED_LIB_DIR);
    }
    // Kept because the calls below may change errno, while the caller is to see why /proc failed.
    const int noProc = errno;
    // For an address in the program itself the loader names the program by
    // its argv[0].
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&DefaultModulePath), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0') {
        errno = noProc;
        return std::nullopt;
    }
    const std::string_view started = info.dli_fname;
    if (started.find('/') != started.npos) {
        return ModulePathBeside(started, FFT_INSTALLED_LIB_DIR);
    }
    const char* search = std::getenv("PATH");
    const std::optional<std::string> found = FindOnPath(started, search ? search : "");
    if (!found) {
        errno = noProc;
        return std::nullopt;
    }
    return ModulePathBeside(*found, FFT_INSTALLED_LIB_DIR);
}

}  // namespace fft::fftconv
