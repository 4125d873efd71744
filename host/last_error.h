// The reason of a system or stdio call that has just failed, as an errno
// value, for every layer that reports one.
#pragma once

#include <cerrno>

namespace fft::host {

// errno, or EIO when the failing call set none (a short fwrite may not), so
// that a failure is never taken for success.
inline int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace fft::host
