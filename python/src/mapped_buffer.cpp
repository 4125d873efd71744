/*
 * Keeps a growing run of bytes in an anonymous private mapping and unmaps it from the front as it
 * is read. Append enlarges the mapping through Grow when the bytes don't fit, and Release moves
 * released_ forward. The destructor unmaps only what lies between released_ and mapped_.
 */
#include "python/src/mapped_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fft::python {
namespace {

size_t PageSize() {
    static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

size_t RoundUp(size_t bytes, size_t unit) { return (bytes + unit - 1) / unit * unit; }

constexpr size_t kFirstMapping = size_t{1} << 20;

}  // namespace

void PrefaultPages([[maybe_unused]] void* start, [[maybe_unused]] size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = PageSize();
    // The start rounds up and the end down, so pages shared with neighbouring memory are left out.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(start) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) / page * page;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
}

MappedBuffer::MappedBuffer(size_t expected) {
    if (expected > 0) Grow(expected);
}

MappedBuffer::~MappedBuffer() {
    if (base_ != nullptr && mapped_ > released_) ::munmap(base_ + released_, mapped_ - released_);
}

bool MappedBuffer::Grow(size_t needed) {
    // At least doubles, so appends seldom remap: with 1 MiB mapped, one byte more maps 2 MiB.
    const size_t bytes = RoundUp(std::max({needed, mapped_ * 2, kFirstMapping}), PageSize());
    void* moved = base_ == nullptr ? ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : ::mremap(base_, mapped_, bytes, MREMAP_MAYMOVE);
    // A failed mremap leaves the old mapping intact, so base_ and mapped_ stay valid.
    if (moved == MAP_FAILED) return false;
    base_ = static_cast<unsigned char*>(moved);
    mapped_ = bytes;
    return true;
}

bool MappedBuffer::Append(std::string_view bytes) {
    if (bytes.size() > mapped_ - size_ && !Grow(size_ + bytes.size())) return false;
    std::memcpy(base_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return true;
}

void MappedBuffer::Release(size_t offset) {
    // With 4096-byte pages, offset 10000 releases up to 8192, keeping the page that holds the
    // offset.
    const size_t end = std::min(offset / PageSize() * PageSize(), mapped_);
    if (end <= released_) return;
    ::munmap(base_ + released_, end - released_);
    released_ = end;
}

}  // namespace fft::python
