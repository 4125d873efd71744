// The C checks of header_check.c compiled as C++ (C++11 and C++17), where a
// function pointer converts to no other type at all; and the version string
// character by character, which C cannot compare while compiling.
#include "header_check.c"

namespace {

constexpr bool SameText(const char* a, const char* b) {
    return *a == *b && (*a == '\0' || SameText(a + 1, b + 1));
}

static_assert(SameText(FFTFILTER_VERSION_STRING, FFT_PROJECT_VERSION),
              "FFTFILTER_VERSION_STRING in fftfilter.h differs from project(VERSION)");

}  // namespace
