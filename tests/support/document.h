// A whole document set up as a host sets it up, over the module's sources
// linked into the test: instance, stream over a MemoryFile, recorder,
// open and section. Reads go through VwStreamRead.
#pragma once

#include <memory>

#include "bytes.h"
#include "frame/filter_proc.h"
#include "host/memory_file.h"
#include "recorder.h"

namespace fft::test {

struct Document {
    host::MemoryFile file;
    Recorder recorder;
    FilterProc* proc = nullptr;
    LocalStream* stream = nullptr;

    explicit Document(std::vector<uint8_t> bytes,
                      host::FileVariant variant = host::FileVariant::Only32);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    int32_t Read() { return VwStreamRead(stream, proc); }
    // Reads until -1 (at most maxReads reads); returns the number of reads.
    int ReadToEnd(int maxReads = 1000);
    uint32_t Tell() const;
    SaveData& Save();
};

// The events a read announces before it takes its first byte, for a
// document in its open state with no definition: indents, alignment, font,
// font height, line height.
std::vector<std::string> OpenPreamble();

}  // namespace fft::test
