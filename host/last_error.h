// The reason of a system or stdio call that has just failed, as an errno
// value, for every layer that reports one.
#pragma once

#include <cerrno>

namespace fft::host {

// error, or EIO when it is 0: the errno value of a failure whose cause was
// not told, so that a failure is never taken for success.
inline int ErrorOrEio(int error) { return error != 0 ? error : EIO; }

// errno, or EIO when the failing call set none (a short fwrite may not).
inline int LastError() { return ErrorOrEio(errno); }

}  // namespace fft::host
