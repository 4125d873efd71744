// UTF-8 counted as it is written: how many code points it holds, the widest
// of them, and whether every byte belongs to a valid sequence. With these
// known when the output ends, a Python str of the right length and width is
// made at once and filled, without a pass of its own over the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fft::python {

class Utf8Tally {
   public:
    // The next bytes of the text; a sequence may be split between calls.
    void Add(std::string_view bytes);

    // Valid so far, and no sequence left unfinished.
    bool valid() const { return valid_ && carried_ == 0; }
    // Both only while valid. widest is that of the code points past ASCII,
    // 0 when there are none.
    uint64_t codePoints() const { return codePoints_; }
    char32_t widest() const { return widest_; }

   private:
    // Counts the one sequence text holds, whole; false when it is not valid.
    bool CountSequence(std::string_view text);

    uint64_t codePoints_ = 0;
    char32_t widest_ = 0;
    bool valid_ = true;
    // The start of a sequence that the bytes so far have not finished.
    char carry_[4] = {};
    size_t carried_ = 0;
};

// How many of the bytes at the start of data are ASCII.
size_t AsciiPrefix(const char* data, size_t size);

// The bytes a sequence starting with lead takes, 0 for a byte that starts
// none (a continuation byte, or one that never appears in UTF-8).
size_t Utf8SequenceLength(unsigned char lead);

}  // namespace fft::python
