// The output of one conversion held for Python in mapped pages, and copied
// into the bytes object made for it, each page given back as soon as it has
// been copied, so that the result is never held twice.
#pragma once

#include <cstddef>
#include <string_view>

#include "formats/output/byte_sink.h"
#include "python/src/mapped_buffer.h"

namespace fft::python {

class ResultBuffer final : public formats::ByteSink {
   public:
    // expected: the output size to map room for up front (0: unknown).
    explicit ResultBuffer(size_t expected);

    int Write(std::string_view bytes) override;  // ENOMEM when out of memory

    size_t size() const { return bytes_.size(); }
    // The bytes written, to be read in place: the pages wholly before
    // offset are given back by Release, and must not be read again.
    const unsigned char* data() const { return bytes_.data(); }
    void Release(size_t offset) { bytes_.Release(offset); }

    // Copies every byte into target (size() bytes of room).
    void MoveBytes(void* target);

   private:
    MappedBuffer bytes_;
};

}  // namespace fft::python
