// A growing run of bytes in pages mapped for it alone, so that reading it
// out can hand each page back to the system as soon as it has been read:
// a large result is never held twice, once here and once where it goes.
#pragma once

#include <cstddef>
#include <string_view>

namespace fft::python {

// Maps in the pages wholly inside [start, start + bytes) at once, rather
// than with a fault per page as they are first written. Only a hint: the
// writes work the same without it.
void PrefaultPages(void* start, size_t bytes);

class MappedBuffer {
   public:
    // Room for about expected bytes is mapped up front (nothing is touched
    // until written); the mapping grows in place or moves, never copied.
    explicit MappedBuffer(size_t expected = 0);
    ~MappedBuffer();
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    // Adds bytes at the end; false when no memory could be mapped for them
    // (nothing is added then). Not allowed once Release has been called.
    bool Append(std::string_view bytes);

    const unsigned char* data() const { return base_; }
    size_t size() const { return size_; }

    // Gives back the pages wholly before offset; the bytes before offset
    // must not be read again.
    void Release(size_t offset);

   private:
    bool Grow(size_t needed);

    unsigned char* base_ = nullptr;  // offset 0 (its first pages may be released)
    size_t size_ = 0;
    size_t mapped_ = 0;    // bytes mapped from base_
    size_t released_ = 0;  // page-aligned: [base_, base_ + released_) is unmapped
};

}  // namespace fft::python
