/*
 * Looks for an sRGB ICC profile in a fixed list of system paths and returns the first one that can
 * be read and passes a header check. A missing, unreadable or non-RGB file just leads to the next
 * name, and error is set only when the whole list fails.
 */
#include "formats/pdf/srgb_profile.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace fft::formats {
namespace {

// Where Debian's packages put an sRGB profile: icc-profiles-free, then
// colord-data and Ghostscript's.
constexpr std::string_view kFolder = "/usr/share/color/icc/";
constexpr std::array<std::string_view, 3> kNames = {"sRGB.icc", "colord/sRGB.icc",
                                                    "ghostscript/srgb.icc"};
// An ICC profile's header: its size, then "acsp" at byte 36.
constexpr size_t kHeaderSize = 128;

std::string ReadFile(const std::string& path) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return bytes;
    char buffer[8192];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
    // fread returns 0 at the end and on an error alike. A file read only in part is dropped, or
    // its intact header could pass the check.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) bytes.clear();
    return bytes;
}

bool IsRgbProfile(std::string_view bytes) {
    // The size test comes first because substr throws when its start is past the end.
    return bytes.size() >= kHeaderSize && bytes.substr(36, 4) == "acsp" &&
           bytes.substr(16, 4) == "RGB ";
}

}  // namespace

std::string ReadSrgbProfile(std::string& error) {
    for (const std::string_view name : kNames) {
        std::string bytes = ReadFile(std::string(kFolder) + std::string(name));
        if (IsRgbProfile(bytes)) return bytes;
    }
    error = "no sRGB ICC profile in " + std::string(kFolder) +
            " (Debian package icc-profiles-free)";
    return {};
}

}  // namespace fft::formats
