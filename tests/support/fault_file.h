// A host file that fails chosen calls by number and hands every other call
// to a MemoryFile underneath, so that a test can fail one seek or one read
// in the middle of a document and let the following ones succeed. Failed
// calls are written to the MemoryFile's call log as "read N -> fail",
// "seek N -> fail" and "seek64 LOW HIGH -> fail"; the others are logged by
// the MemoryFile as usual.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "fftfilter.h"
#include "memory_file.h"

namespace fft::test {

struct FaultFile {
    HostFile host{};  // first, so the routines recover the FaultFile
    MemoryFile* inner;
    std::set<uint64_t> failingReads;  // 1-based numbers of the read calls that fail
    std::set<uint64_t> failingSeeks;  // of seek and seek64 calls, counted together
    uint64_t readsFailFrom = 0;       // this read call and every later one fail; 0: none
    uint64_t seeksFailFrom = 0;       // this seek call and every later one fail; 0: none
    uint64_t reads = 0;
    uint64_t seeks = 0;

    explicit FaultFile(MemoryFile& file) : inner(&file) {
        host.read = &Read;
        host.seek = &Seek;
        host.tell = &Tell;
        host.getInfo = &GetInfo;
        if (file.host.seek64 != nullptr) host.seek64 = &Seek64;
        if (file.host.tell64 != nullptr) host.tell64 = &Tell64;
    }
    FaultFile(const FaultFile&) = delete;
    FaultFile& operator=(const FaultFile&) = delete;

    HostFile* file() { return &host; }
    // The numbers count from the FaultFile's creation.
    void FailNextSeek() { failingSeeks.insert(seeks + 1); }
    void FailSeeksFromNextOn() { seeksFailFrom = seeks + 1; }

   private:
    static FaultFile& Of(HostFile* f) { return *reinterpret_cast<FaultFile*>(f); }
    HostFile* Inner() { return inner->file(); }

    static int32_t Read(HostFile* f, void* buffer, uint32_t size, uint32_t* filled) {
        FaultFile& w = Of(f);
        ++w.reads;
        if (w.failingReads.count(w.reads) != 0 ||
            (w.readsFailFrom != 0 && w.reads >= w.readsFailFrom)) {
            w.inner->calls.push_back("read " + std::to_string(size) + " -> fail");
            return 5;
        }
        return w.inner->host.read(w.Inner(), buffer, size, filled);
    }
    bool NextSeekFails() {
        ++seeks;
        return failingSeeks.count(seeks) != 0 || (seeksFailFrom != 0 && seeks >= seeksFailFrom);
    }
    static int32_t Seek(HostFile* f, uint32_t origin, uint32_t offset) {
        FaultFile& w = Of(f);
        if (w.NextSeekFails()) {
            w.inner->calls.push_back("seek " + std::to_string(offset) + " -> fail");
            return 7;
        }
        return w.inner->host.seek(w.Inner(), origin, offset);
    }
    static int32_t Seek64(HostFile* f, uint32_t origin, uint32_t low, uint32_t high) {
        FaultFile& w = Of(f);
        if (w.NextSeekFails()) {
            w.inner->calls.push_back("seek64 " + std::to_string(low) + " " + std::to_string(high) +
                                     " -> fail");
            return 7;
        }
        return w.inner->host.seek64(w.Inner(), origin, low, high);
    }
    static int32_t Tell(HostFile* f, uint32_t* offset) {
        return Of(f).inner->host.tell(Of(f).Inner(), offset);
    }
    static int32_t Tell64(HostFile* f, uint64_t* offset) {
        return Of(f).inner->host.tell64(Of(f).Inner(), offset);
    }
    static int32_t GetInfo(HostFile* f, uint32_t code, void* info) {
        return Of(f).inner->host.getInfo(Of(f).Inner(), code, info);
    }
};

}  // namespace fft::test
