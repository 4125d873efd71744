#include "fftconv/version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "convert/loaded.h"
#include "fftconv/cli_options.h"
#include "fftconv/module_path.h"
#include "fftfilter.h"
#include "formats/office/zip_writer.h"
#include "formats/pdf/pdf_parts.h"
#include "host/module.h"

#ifndef FFT_VERSION
#define FFT_VERSION "unknown"
#endif

namespace fft::fftconv {
namespace {

// The module's line: its path and the build date and time it answers to
// VwGetInfo. No code asks it for a version number.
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
    char date[FFT_INFO_BUILD_DATE_SIZE] = "";
    char time[FFT_INFO_BUILD_TIME_SIZE] = "";
    const host::GetInfoFn getInfo = module->entries().getInfo;
    if (getInfo == nullptr || getInfo(date, FFT_INFO_BUILD_DATE) != 1 ||
        getInfo(time, FFT_INFO_BUILD_TIME) != 1) {
        return path + " (it reports no build)";
    }
    date[sizeof date - 1] = '\0';
    time[sizeof time - 1] = '\0';
    return path + ", built " + date + " " + time + " (it reports no version number)";
}

}  // namespace

int PrintVersion(const std::string& modulePath) {
    std::printf("fftconv " FFT_VERSION
                "\nmodule: %s\nzlib: %s (docx and odt are deflated with it)\npdf: %s\n",
                ModuleLine(modulePath).c_str(), formats::DeflateVersion(),
                formats::PdfPartsLine().c_str());
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

}  // namespace fft::fftconv
