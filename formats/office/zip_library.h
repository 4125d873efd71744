// libzip, loaded with dlopen the first time an office package (docx, odt)
// is written instead of linked: libzip pulls in libcrypto, libbz2 and libz,
// whose loading and start-up every process that converts would otherwise
// pay although only the office formats use them. The functions the package
// needs are taken by name, typed by libzip's own header.
#pragma once

#include <zip.h>

#include <optional>
#include <string>

namespace fft::formats {

// Every libzip function the office package calls, as X(name) for zip_name.
// clang-format off
#define FFT_ZIP_FUNCTIONS(X)                                                                \
    X(close) X(discard) X(error_code_system) X(error_fini)                                  \
    X(error_init) X(error_set) X(error_strerror) X(error_system_type)                       \
    X(error_to_data) X(file_add) X(file_attributes_init) X(file_set_mtime)                  \
    X(get_error) X(open_from_source) X(set_file_compression) X(source_free)                 \
    X(source_function) X(source_function_create) X(source_make_command_bitmap) X(stat_init)
// clang-format on

struct ZipLibrary {
#define FFT_ZIP_MEMBER(name) decltype(&::zip_##name) name = nullptr;
    FFT_ZIP_FUNCTIONS(FFT_ZIP_MEMBER)
#undef FFT_ZIP_MEMBER

    // libzip as the formats were built against it, loaded once for the whole
    // process and kept; null with error set ("cannot load libzip.so.4:
    // ..." with the loader's reason) when it cannot be loaded, every time
    // it is asked for.
    static const ZipLibrary* Get(std::string& error);
    // Loads the library file (a name the dynamic loader searches for, or a
    // path) and takes every function from it; nothing, with error naming
    // file and the reason, when it cannot be loaded or lacks one of them.
    static std::optional<ZipLibrary> Load(const char* file, std::string& error);
};

}  // namespace fft::formats
