#include "fftconv/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "convert/loaded.h"
#include "fftconv/cli_options.h"
#include "fftconv/module_path.h"
#include "formats/office/zip_library.h"
#include "host/module.h"

#ifndef FFT_VERSION
#define FFT_VERSION "unknown"
#endif

namespace fft::fftconv {
namespace {

// The module's line: its path and the build date and time it answers to
// VwGetInfo 8 and 9. It has no version number to ask for.
std::string ModuleLine(std::string path) {
    if (path.empty()) {
        const auto found = DefaultModulePath();
        if (!found) return std::string("cannot find it next to fftconv: ") + std::strerror(errno);
        path = *found;
    }
    std::string error;
    const host::Module* module = convert::LoadedModule(path, error);
    if (module == nullptr) return error;
    // The path as the loader resolved it: no "bin/../lib" on the way.
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
    if (!ec) path = resolved.string();
    char date[12] = "";
    char time[9] = "";
    const host::GetInfoFn getInfo = module->entries().getInfo;
    if (getInfo == nullptr || getInfo(date, 8) != 1 || getInfo(time, 9) != 1) {
        return path + " (it reports no build)";
    }
    date[sizeof date - 1] = '\0';
    time[sizeof time - 1] = '\0';
    return path + ", built " + date + " " + time + " (it reports no version number)";
}

}  // namespace

int PrintVersion(const std::string& modulePath) {
    std::string zipError;
    const bool zip = formats::ZipLibrary::Get(zipError) != nullptr;
    std::printf("fftconv " FFT_VERSION "\nmodule: %s\nlibzip: %s\n", ModuleLine(modulePath).c_str(),
                zip ? "found (docx and odt can be written)"
                    : ("not found (" + zipError + "): docx and odt cannot be written").c_str());
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace fft::fftconv
