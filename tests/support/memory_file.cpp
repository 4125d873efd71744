/*
 * Serves a byte vector as if it were a file, through plain functions stored in the HostFile slots.
 * Each routine casts its HostFile pointer back to the MemoryFile around it, logs the call there,
 * and on an injected fault returns a status without moving the position. Read, both seeks and both
 * tells share that one 64-bit position. The variant decides which 64-bit slots the constructor
 * fills and how GetInfo answers.
 */
#include "memory_file.h"

#include <algorithm>
#include <cstring>

namespace fft::test {
namespace {

MemoryFile& Of(HostFile* f) { return *reinterpret_cast<MemoryFile*>(f); }

int32_t Failure(const MemoryFile& m, int32_t own) { return m.failStatus != 0 ? m.failStatus : own; }

int32_t Read(HostFile* f, void* buffer, uint32_t size, uint32_t* filled) {
    MemoryFile& m = Of(f);
    ++m.reads;
    // The counter is raised before this test, so a value of 1 fails the very first read. A failing
    // read leaves the buffer, the filled count and the position as they were.
    if (m.failReadFrom != 0 && m.reads >= m.failReadFrom) {
        m.calls.push_back("read " + std::to_string(size) + " -> fail");
        return Failure(m, 5);
    }
    // A position before origin maps to the end of the data, so such a read gives 0 bytes and still
    // succeeds. With origin 100 and 10 bytes of data, a read of 8 at position 104 starts at index
    // 4 and gives 6.
    const uint64_t at = m.position >= m.origin ? m.position - m.origin : m.data.size();
    const uint64_t available = at < m.data.size() ? m.data.size() - at : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, size));
    if (n != 0) std::memcpy(buffer, m.data.data() + at, n);
    m.position += n;
    *filled = n;
    m.calls.push_back("read " + std::to_string(size) + " -> " + std::to_string(n));
    return 0;
}

bool SeekFails(MemoryFile& m) {
    ++m.seeks;
    // Seek and Seek64 share this count, so a mixed run of both numbers its seeks in one sequence.
    return m.failSeekFrom != 0 && m.seeks >= m.failSeekFrom;
}

int32_t Seek(HostFile* f, uint32_t origin, uint32_t offset) {
    MemoryFile& m = Of(f);
    // Logged before the fault check, so failed seeks appear too. The origin argument only adds a
    // mark to the line; the offset is taken as absolute either way.
    m.calls.push_back("seek " + std::to_string(offset) + (origin != 0 ? " origin!" : ""));
    if (SeekFails(m)) return Failure(m, 7);
    m.position = offset;
    return 0;
}

int32_t Tell(HostFile* f, uint32_t* offset) {
    MemoryFile& m = Of(f);
    m.calls.push_back("tell");
    if (m.tellFails) return Failure(m, 3);
    *offset = static_cast<uint32_t>(m.position);
    return 0;
}

int32_t GetInfo(HostFile* f, uint32_t code, void* info) {
    MemoryFile& m = Of(f);
    m.calls.push_back("getInfo " + std::to_string(code) + (info != nullptr ? " info!" : ""));
    const bool allow =
        m.variant == FileVariant::With64 || m.variant == FileVariant::Seek64WithoutTell64;
    return allow && code == FFT_HOSTFILE_INFO_64BIT ? 0 : Failure(m, 1);
}

int32_t Seek64(HostFile* f, uint32_t origin, uint32_t low, uint32_t high) {
    MemoryFile& m = Of(f);
    m.calls.push_back("seek64 " + std::to_string(low) + " " + std::to_string(high) +
                      (origin != 0 ? " origin!" : ""));
    if (SeekFails(m)) return Failure(m, 7);
    m.position = (uint64_t{high} << 32) | low;
    return 0;
}

int32_t Tell64(HostFile* f, uint64_t* offset) {
    MemoryFile& m = Of(f);
    m.calls.push_back("tell64");
    if (m.tellFails) return Failure(m, 3);
    *offset = m.position;
    return 0;
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, FileVariant v)
    : data(std::move(bytes)), variant(v) {
    host.read = &Read;
    host.seek = &Seek;
    host.tell = &Tell;
    host.getInfo = &GetInfo;
    // Slots not assigned here stay null from the value-initialised host.
    if (variant != FileVariant::Only32) host.seek64 = &Seek64;
    if (variant == FileVariant::With64 || variant == FileVariant::GetInfoFails)
        host.tell64 = &Tell64;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

}  // namespace fft::test
