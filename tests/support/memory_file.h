// An in-memory host file for tests: it serves a byte vector through the
// HostFile routines, records every call, and can be told to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fftfilter.h"

namespace fft::test {

enum class FileVariant {
    Only32,              // getInfo answers non-zero; seek64/tell64 absent
    With64,              // getInfo answers 0; seek64 and tell64 present
    GetInfoFails,        // seek64/tell64 present, but getInfo answers 1
    Seek64WithoutTell64  // getInfo answers 0, tell64 absent
};

struct MemoryFile {
    HostFile host{};  // first, so routines recover the MemoryFile
    std::vector<uint8_t> data;
    uint64_t position = 0;
    FileVariant variant = FileVariant::Only32;

    // Faults: the read (or seek, seek64, tell) with this 1-based call number
    // and every later one fails; 0 never fails.
    uint64_t failReadFrom = 0;
    uint64_t failSeekFrom = 0;
    bool tellFails = false;  // tell/tell64 answer non-zero and write nothing
    // When non-zero, every failing routine (and getInfo when it refuses the
    // 64-bit entries) answers this status instead of its own code.
    int32_t failStatus = 0;

    // File offset of data[0]: the file holds no bytes before it, so a file
    // can stand at offsets beyond what fits in memory.
    uint64_t origin = 0;

    // One line per call: "getInfo 24", "tell", "tell64", "seek 100",
    // "seek64 100 0", "read 2048 -> 100" (size requested, bytes given).
    std::vector<std::string> calls;
    uint64_t reads = 0;
    uint64_t seeks = 0;

    explicit MemoryFile(std::vector<uint8_t> bytes, FileVariant v = FileVariant::Only32);
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    HostFile* file() { return &host; }
    void ClearCalls() { calls.clear(); }
};

std::vector<uint8_t> Bytes(std::initializer_list<int> values);

// The parts one after the other, for documents built from pieces.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

}  // namespace fft::test
