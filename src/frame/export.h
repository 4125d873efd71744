// Marks the definition of an entry point the module exports. Everything else
// in the module has hidden visibility; the linker version script lists the
// exports as well.
#pragma once

#define FFT_EXPORT extern "C" __attribute__((visibility("default")))
