/*
 * Plays the host's side of the file calls over a byte vector, with faults on demand. Read, Seek
 * and Seek64 first raise their call counter, then ask the fault plan about that number, and touch
 * position only when the call is let through. Read alone looks at the bytes, so a seek to any
 * offset succeeds and an offset outside them shows up as a read of 0 bytes.
 */
#include "host/memory_file.h"

#include <algorithm>
#include <cstring>

namespace fft::host {
namespace {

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

// Counts the call as well as judging it, so each seek routine calls it exactly once. The count
// rises before the test: with failSeekFrom 3, two seeks pass and the third fails.
bool SeekFails(MemoryFile& m) {
    ++m.seeks;
    m.lastFoundNothing = (m.failSeekFrom != 0 && m.seeks >= m.failSeekFrom) ||
                         (!m.failingSeeks.empty() && m.failingSeeks.count(m.seeks) != 0);
    return m.lastFoundNothing;
}

}  // namespace

// The base is built before the members, so the offered routines are chosen from v; variant is not
// yet set at that point.
MemoryFile::MemoryFile(std::vector<uint8_t> bytes, FileVariant v)
    : HostFileAdapter(
          OfferedRoutines{.getInfo = true,
                          .seek64 = v != FileVariant::Only32,
                          .tell64 = v == FileVariant::With64 || v == FileVariant::GetInfoFails}),
      data(std::move(bytes)),
      variant(v) {}

int32_t MemoryFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    ++reads;
    if (scribble && size != 0) {
        static_cast<uint8_t*>(buffer)[0] = 0xA5;
        static_cast<uint8_t*>(buffer)[size - 1] = 0xA5;
    }
    if ((failReadFrom != 0 && reads >= failReadFrom) ||
        (!failingReads.empty() && failingReads.count(reads) != 0)) {
        ++emptyReads;
        lastFoundNothing = true;
        if (scribble) *filled = 0xDEADBEEF;  // a failing host need not leave the count alone
        // Log tests logCalls too; testing it here saves building the string when logging is off.
        if (logCalls) Log(*this, "read " + std::to_string(size) + " -> fail");
        return Failure(*this, 5);
    }
    const std::vector<uint8_t>& served = bytes();
    // A position before origin is treated as the end of the bytes. With origin 1000 and 10 bytes,
    // position 1004 gives at 4 and 6 bytes available, while position 999 gives at 10 and none.
    const uint64_t at = position >= origin ? position - origin : served.size();
    const uint64_t available = at < served.size() ? served.size() - at : 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(available, size));
    // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
    if (n != 0) std::memcpy(buffer, served.data() + at, n);
    // Moves by the bytes copied, whatever count overReport puts in *filled.
    position += n;
    *filled = n != 0 && overReport != 0 ? size + overReport : n;
    lastFoundNothing = n == 0;
    if (n == 0) ++emptyReads;
    if (logCalls) Log(*this, "read " + std::to_string(size) + " -> " + std::to_string(n));
    return 0;
}

int32_t MemoryFile::Seek(uint32_t from, uint32_t offset) {
    const char* mark = OriginMark(*this, from);
    if (SeekFails(*this)) {
        if (logCalls) Log(*this, "seek " + std::to_string(offset) + mark + " -> fail");
        return Failure(*this, 7);
    }
    if (logCalls) Log(*this, "seek " + std::to_string(offset) + mark);
    position = offset;
    return 0;
}

int32_t MemoryFile::Seek64(uint32_t from, uint32_t low, uint32_t high) {
    const char* mark = OriginMark(*this, from);
    const bool fails = SeekFails(*this);
    if (logCalls) {
        Log(*this, "seek64 " + std::to_string(low) + " " + std::to_string(high) + mark +
                       (fails ? " -> fail" : ""));
    }
    if (fails) return Failure(*this, 7);
    // Widened before the shift, so high 1 and low 5 give 4294967301.
    position = (uint64_t{high} << 32) | low;
    return 0;
}

int32_t MemoryFile::Tell(uint32_t* offset) {
    if (logCalls) Log(*this, "tell");
    if (tellFails) return Failure(*this, 3);
    *offset = static_cast<uint32_t>(position);
    return 0;
}

int32_t MemoryFile::Tell64(uint64_t* offset) {
    if (logCalls) Log(*this, "tell64");
    if (tellFails) return Failure(*this, 3);
    *offset = position;
    return 0;
}

int32_t MemoryFile::GetInfo(uint32_t code, void* info) {
    const bool asked = code == FFT_HOSTFILE_INFO_64BIT && info == nullptr;
    if (!asked && misuse != nullptr) {
        misuse("getInfo is asked only for code 0x18 with no info record");
    }
    if (logCalls) Log(*this, "getInfo " + std::to_string(code) + (info != nullptr ? " info!" : ""));
    // GetInfoFails is refused here although its 64-bit routines are present in the HostFile.
    const bool allow =
        variant == FileVariant::With64 || variant == FileVariant::Seek64WithoutTell64;
    return allow && code == FFT_HOSTFILE_INFO_64BIT ? 0 : Failure(*this, 1);
}

}  // namespace fft::host
