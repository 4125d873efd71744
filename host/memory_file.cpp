#include "host/memory_file.h"

#include <algorithm>
#include <cstring>

namespace fft::host {
namespace {

MemoryFile& Of(HostFile* f) { return *reinterpret_cast<MemoryFile*>(f); }

int32_t Failure(const MemoryFile& m, int32_t own) { return m.failStatus != 0 ? m.failStatus : own; }

void Log(MemoryFile& m, std::string line) {
    if (m.logCalls) m.calls.push_back(std::move(line));
}

// A seek from anywhere but the start is told to misuse and marked in the
// log with " origin!".
const char* OriginMark(const MemoryFile& m, uint32_t origin) {
    if (origin == 0) return "";
    if (m.misuse != nullptr) m.misuse("a seek is always asked with origin 0");
    return " origin!";
}

int32_t Read(HostFile* f, void* buffer, uint32_t size, uint32_t* filled) {
    MemoryFile& m = Of(f);
    ++m.reads;
    if (m.scribble && size != 0) {
        static_cast<uint8_t*>(buffer)[0] = 0xA5;
        static_cast<uint8_t*>(buffer)[size - 1] = 0xA5;
    }
    if ((m.failReadFrom != 0 && m.reads >= m.failReadFrom) ||
        (!m.failingReads.empty() && m.failingReads.count(m.reads) != 0)) {
        ++m.emptyReads;
        m.lastFoundNothing = true;
        if (m.scribble) *filled = 0xDEADBEEF;  // a failing host need not leave the count alone
        if (m.logCalls) Log(m, "read " + std::to_string(size) + " -> fail");
        return Failure(m, 5);
    }
    const std::vector<uint8_t>& bytes = m.bytes();
    const uint64_t at = m.position >= m.origin ? m.position - m.origin : bytes.size();
    const uint64_t available = at < bytes.size() ? bytes.size() - at : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, size));
    if (n != 0) std::memcpy(buffer, bytes.data() + at, n);
    m.position += n;
    *filled = n != 0 && m.overReport != 0 ? size + m.overReport : n;
    m.lastFoundNothing = n == 0;
    if (n == 0) ++m.emptyReads;
    if (m.logCalls) Log(m, "read " + std::to_string(size) + " -> " + std::to_string(n));
    return 0;
}

bool SeekFails(MemoryFile& m) {
    ++m.seeks;
    m.lastFoundNothing = (m.failSeekFrom != 0 && m.seeks >= m.failSeekFrom) ||
                         (!m.failingSeeks.empty() && m.failingSeeks.count(m.seeks) != 0);
    return m.lastFoundNothing;
}

int32_t Seek(HostFile* f, uint32_t origin, uint32_t offset) {
    MemoryFile& m = Of(f);
    const char* mark = OriginMark(m, origin);
    if (SeekFails(m)) {
        if (m.logCalls) Log(m, "seek " + std::to_string(offset) + mark + " -> fail");
        return Failure(m, 7);
    }
    if (m.logCalls) Log(m, "seek " + std::to_string(offset) + mark);
    m.position = offset;
    return 0;
}

int32_t Seek64(HostFile* f, uint32_t origin, uint32_t low, uint32_t high) {
    MemoryFile& m = Of(f);
    const char* mark = OriginMark(m, origin);
    const bool fails = SeekFails(m);
    if (m.logCalls) {
        Log(m, "seek64 " + std::to_string(low) + " " + std::to_string(high) + mark +
                   (fails ? " -> fail" : ""));
    }
    if (fails) return Failure(m, 7);
    m.position = (uint64_t{high} << 32) | low;
    return 0;
}

int32_t Tell(HostFile* f, uint32_t* offset) {
    MemoryFile& m = Of(f);
    if (m.logCalls) Log(m, "tell");
    if (m.tellFails) return Failure(m, 3);
    *offset = static_cast<uint32_t>(m.position);
    return 0;
}

int32_t Tell64(HostFile* f, uint64_t* offset) {
    MemoryFile& m = Of(f);
    if (m.logCalls) Log(m, "tell64");
    if (m.tellFails) return Failure(m, 3);
    *offset = m.position;
    return 0;
}

int32_t GetInfo(HostFile* f, uint32_t code, void* info) {
    MemoryFile& m = Of(f);
    const bool asked = code == FFT_HOSTFILE_INFO_64BIT && info == nullptr;
    if (!asked && m.misuse != nullptr) {
        m.misuse("getInfo is asked only for code 0x18 with no info record");
    }
    if (m.logCalls) Log(m, "getInfo " + std::to_string(code) + (info != nullptr ? " info!" : ""));
    const bool allow =
        m.variant == FileVariant::With64 || m.variant == FileVariant::Seek64WithoutTell64;
    return allow && code == FFT_HOSTFILE_INFO_64BIT ? 0 : Failure(m, 1);
}

}  // namespace

MemoryFile::MemoryFile(std::vector<uint8_t> bytes, FileVariant v)
    : data(std::move(bytes)), variant(v) {
    host.read = &Read;
    host.seek = &Seek;
    host.tell = &Tell;
    host.getInfo = &GetInfo;
    if (variant != FileVariant::Only32) host.seek64 = &Seek64;
    if (variant == FileVariant::With64 || variant == FileVariant::GetInfoFails) {
        host.tell64 = &Tell64;
    }
}

}  // namespace fft::host
