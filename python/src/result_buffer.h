// The output of one conversion held for Python in mapped pages, and moved
// out into the bytes or str object made for it: copied, or decoded from
// UTF-8 into the str's 1-, 2- or 4-byte units, each page given back as soon
// as it has been read, so that the result is never held twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/byte_sink.h"
#include "python/src/mapped_buffer.h"
#include "python/src/utf8_tally.h"

namespace fft::python {

class ResultBuffer final : public formats::ByteSink {
   public:
    // expected: the output size to map room for up front (0: unknown).
    // tallied: the output is text, its code points counted as it arrives.
    ResultBuffer(size_t expected, bool tallied);

    int Write(std::string_view bytes) override;  // ENOMEM when out of memory

    size_t size() const { return bytes_.size(); }
    // What the text held; only for a tallied buffer.
    const Utf8Tally& tally() const { return tally_; }
    // All of the bytes, while nothing has been moved out.
    std::string_view bytes() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

    // Copies every byte into target (size() bytes of room).
    void MoveBytes(void* target);
    // Decodes the text, which the tally found valid, into target: room for
    // tally().codePoints() units of unitSize bytes (1, 2 or 4), each as wide
    // as the widest code point needs.
    void MoveDecoded(void* target, size_t unitSize);

   private:
    template <typename Unit>
    void MoveDecodedAs(Unit* target);

    MappedBuffer bytes_;
    Utf8Tally tally_;
    bool tallied_;
};

}  // namespace fft::python
