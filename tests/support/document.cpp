/*
 * Brings a stream and its proc up over a memory file, drives reads until -1, and takes the stream
 * down before the proc.
 */
#include "document.h"

#include "frame/filter_proc.h"

namespace fft::test {

Document::Document(std::vector<uint8_t> bytes, host::FileVariant variant)
    : file(std::move(bytes), variant) {
    proc = VwAllocProc();
    VwLocalUp(file.file(), &stream, proc);
    recorder.Attach(proc);
    FileTypeInfo info{};
    VwStreamOpen(stream, 0, 0, &info, proc);
    VwStreamSection(stream, proc);
    // Drops what opening recorded, so a test sees only the events and file calls that follow.
    recorder.Clear();
    file.ClearCalls();
}

Document::~Document() {
    HostFile* back = nullptr;
    if (stream != nullptr) VwLocalDown(stream, &back);
    if (proc != nullptr) VwFreeProc(proc);
}

int Document::ReadToEnd(int maxReads) {
    int reads = 0;
    while (reads < maxReads) {
        ++reads;
        // The read that answers -1 counts too: two other reads, then -1, return 3.
        if (Read() == -1) break;
    }
    return reads;
}

uint32_t Document::Tell() const {
    uint32_t position = 0;
    VwStreamTell(stream, &position);
    return position;
}

SaveData& Document::Save() { return proc->save; }

std::vector<std::string> OpenPreamble() {
    return {"property 13 0 0 0", "property 12 1 0 0", "fontid 0", "fontheight 24",
            "lineheight 3 240 0 0"};
}

}  // namespace fft::test
