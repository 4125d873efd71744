// The dispatch of control sequences to their handlers by (class, function).
#pragma once

#include <array>
#include <cstdint>

#include "frame/filter_proc.h"

// A handler runs after the class, length and function bytes were read.
// params is the length byte less 2, as a 16-bit value; the handler consumes
// its own parameters (or leaves the surplus to the read loop).
using SequenceHandler = void (*)(FilterProc* proc, uint16_t params);

struct SequenceRow {
    uint8_t sequenceClass;
    uint8_t function;
    SequenceHandler handler;
};

// Classes that have handlers lie in 0xD1 to 0xD9.
inline constexpr uint16_t kFirstHandledClass = 0xD1;
inline constexpr uint16_t kLastHandledClass = 0xD9;

// The handler of the exact pair, or null when the frame's default (skip the
// parameters) applies. The end marker never has a handler.
SequenceHandler FindSequenceHandler(uint16_t sequenceClass, uint16_t function);
