// A text's units in plain memory, for the tests of what writes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "python/src/text_builder.h"

namespace fft::python {

// Units in plain memory, moved to a new vector whenever asked, as a str may
// move; the kinds asked for are recorded.
class VectorStore final : public UnitStore {
   public:
    void* Resize(size_t capacity, TextKind kind, size_t kept) override {
        EXPECT_GE(kind, kind_) << "a text never narrows";
        std::vector<uint8_t> units(capacity * UnitSize(kind));
        for (size_t i = 0; i < kept; ++i) Set(units, kind, i, At(units_, kind_, i));
        units_ = std::move(units);
        kind_ = kind;
        return units_.data();
    }
    std::vector<uint32_t> Text(size_t length) const {
        std::vector<uint32_t> text;
        for (size_t i = 0; i < length; ++i) text.push_back(At(units_, kind_, i));
        return text;
    }

   private:
    static uint32_t At(const std::vector<uint8_t>& units, TextKind kind, size_t i) {
        uint32_t c = 0;
        std::memcpy(&c, units.data() + i * UnitSize(kind), UnitSize(kind));  // little-endian
        return c;
    }
    static void Set(std::vector<uint8_t>& units, TextKind kind, size_t i, uint32_t c) {
        std::memcpy(units.data() + i * UnitSize(kind), &c, UnitSize(kind));
    }

    std::vector<uint8_t> units_;
    TextKind kind_ = TextKind::Ascii;
};

}  // namespace fft::python
