// Reading a temporary file back from its start: a spool's bytes, an office
// part's, a finished archive's.
#pragma once

#include <cstdio>
#include <functional>
#include <string_view>

namespace fft::formats {

// Flushes from, rewinds it and hands all its bytes to put, a chunk at a
// time. put answers 0 or an errno; its first failure ends the copy. Returns
// 0, or the errno of the first failure (EIO when the failing call set none).
int CopyFromStart(std::FILE* from, const std::function<int(std::string_view)>& put);

}  // namespace fft::formats
