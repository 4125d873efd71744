// The modules and code pages of a process, each loaded once and kept for
// the life of the process: conversions on other threads may be using them,
// even at exit (a daemon thread of an interpreter still inside one of the
// module's routines), so they are never unloaded or freed.
//
// The locks guarding them are taken by a fork until none is held, and the
// child gets them free: a thread of the parent that held one at the fork
// does not exist in the child, whose conversions would wait for it for
// ever.
#pragma once

#include <cstdint>
#include <string>

#include "formats/encoding/codepage.h"
#include "host/module.h"

namespace fft::convert {

// The module at path, loaded at the first call for it; null with a
// one-line reason in error when it cannot be loaded (and a later call
// tries again).
const host::Module* LoadedModule(const std::string& path, std::string& error);

// The code page numbered so, built at the first call for it (through
// iconv); null with a one-line reason in error when it is unknown.
const formats::CodePage* LoadedCodePage(uint32_t number, std::string& error);

}  // namespace fft::convert
