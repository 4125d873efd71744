// An in-memory host file for tests, fuzzers and benchmarks: it serves bytes
// through the HostFile routines, counts and (when asked) logs every call,
// and fails the calls its fault plan names.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fftfilter.h"
#include "host/host_file_adapter.h"

namespace fft::host {

enum class FileVariant {
    Only32,              // getInfo answers non-zero; seek64/tell64 absent
    With64,              // getInfo answers 0; seek64 and tell64 present
    GetInfoFails,        // seek64/tell64 present, but getInfo answers 1
    Seek64WithoutTell64  // getInfo answers 0, tell64 absent
};

struct MemoryFile : HostFileAdapter<MemoryFile> {
    std::vector<uint8_t> data;
    uint64_t position = 0;
    FileVariant variant = FileVariant::Only32;

    // The fault plan. Call numbers count from 1, from the file's creation;
    // seek and seek64 calls are counted together. A read fails with 5, a
    // seek with 7, a tell with 3, unless failStatus says otherwise.
    uint64_t failReadFrom = 0;        // this read call and every later one fail; 0: none
    uint64_t failSeekFrom = 0;        // this seek call and every later one fail; 0: none
    std::set<uint64_t> failingReads;  // these read calls fail
    std::set<uint64_t> failingSeeks;  // these seek calls fail
    bool tellFails = false;           // tell/tell64 answer non-zero and write nothing
    // When non-zero, every failing routine (and getInfo when it refuses the
    // 64-bit entries) answers this status instead of its own code.
    int32_t failStatus = 0;

    // File offset of data[0]: the file holds no bytes before it, so a file
    // can stand at offsets beyond what fits in memory.
    uint64_t origin = 0;

    // A stricter host for fuzzing: every read writes to both ends of the
    // buffer it is given (so a buffer shorter than its offered size
    // shows), and a failed read leaves a count that makes no sense.
    bool scribble = false;
    // A host that breaks the read contract: a read that gives bytes reports
    // this many more than the buffer's size, whatever it copied.
    uint32_t overReport = 0;
    // Told of a call no module should make (a seek from an origin other
    // than 0, getInfo for another code or with an info record); without it
    // such a call is only marked in its log line with "!".
    void (*misuse)(const char* what) = nullptr;

    // One line per call when logCalls is set: "getInfo 24", "tell",
    // "tell64", "seek 100", "seek64 100 0", "read 2048 -> 100" (size asked,
    // bytes given), and "read 2048 -> fail", "seek 100 -> fail",
    // "seek64 100 0 -> fail" for calls the plan fails.
    bool logCalls = true;
    std::vector<std::string> calls;
    uint64_t reads = 0;
    uint64_t seeks = 0;
    uint64_t emptyReads = 0;        // reads that gave no byte, failed ones included
    bool lastFoundNothing = false;  // the last read or seek gave the module nothing

    explicit MemoryFile(std::vector<uint8_t> bytes, FileVariant v = FileVariant::Only32);
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    void ClearCalls() { calls.clear(); }
    // Serves bytes, which must outlive the file, in place of data (a
    // benchmark's document is not copied for every read of it).
    void Serve(const std::vector<uint8_t>& bytes) { source = &bytes; }
    const std::vector<uint8_t>& bytes() const { return *source; }

    void FailNextSeek() { failingSeeks.insert(seeks + 1); }
    void FailSeeksFromNextOn() { failSeekFrom = seeks + 1; }
    // Whether the plan can fail a read or a seek.
    bool Faulty() const {
        return failReadFrom != 0 || failSeekFrom != 0 || !failingReads.empty() ||
               !failingSeeks.empty();
    }

   private:
    friend HostFileAdapter<MemoryFile>;

    // The module's routines (HostFileAdapter), which count, log and fail
    // as the fields above say.
    int32_t Read(void* buffer, uint32_t size, uint32_t* filled);
    int32_t Seek(uint32_t from, uint32_t offset);
    int32_t Seek64(uint32_t from, uint32_t low, uint32_t high);
    int32_t Tell(uint32_t* offset);
    int32_t Tell64(uint64_t* offset);
    int32_t GetInfo(uint32_t code, void* info);

    const std::vector<uint8_t>* source = &data;
};

}  // namespace fft::host
