#include "formats/office/zip_library.h"

#include <dlfcn.h>

namespace fft::formats {

std::optional<ZipLibrary> ZipLibrary::Load(const char* file, std::string& error) {
    // Never closed: its functions stay in use until the process ends.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = std::string("cannot load ") + file + ": " + (reason != nullptr ? reason : "?");
        return std::nullopt;
    }
    ZipLibrary zip;
    std::string missing;
#define FFT_ZIP_TAKE(name)                                                        \
    zip.name = reinterpret_cast<decltype(zip.name)>(dlsym(handle, "zip_" #name)); \
    if (zip.name == nullptr && missing.empty()) missing = "zip_" #name;
    FFT_ZIP_FUNCTIONS(FFT_ZIP_TAKE)
#undef FFT_ZIP_TAKE
    if (!missing.empty()) {
        error = std::string("cannot load ") + file + ": it has no " + missing;
        return std::nullopt;
    }
    return zip;
}

const ZipLibrary* ZipLibrary::Get(std::string& error) {
    struct Loaded {
        std::optional<ZipLibrary> zip;
        std::string error;
    };
    // Never destroyed: a conversion on another thread may still be writing
    // its package through it while the process exits.
    static const Loaded* const loaded = [] {
        auto* l = new Loaded();
        l->zip = Load(FFT_LIBZIP_SONAME, l->error);
        return l;
    }();
    if (!loaded->zip) {
        error = loaded->error;
        return nullptr;
    }
    return &*loaded->zip;
}

}  // namespace fft::formats
