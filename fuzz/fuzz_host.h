// The host side shared by the fuzz targets: an in-memory host file with
// faults, a host that records every output-routine call compactly and checks
// each call as it arrives, and the checks that hold for every read of every
// input. Any violation ends the process through Fail(), which libFuzzer
// reports as a crash with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fftfilter.h"
#include "host/memory_file.h"
#include "tests/support/call_sink.h"

namespace fftfuzz {

[[noreturn]] void Fail(const char* what, const char* file, int line);

#define FUZZ_CHECK(condition, what)                                    \
    do {                                                               \
        if (!(condition)) ::fftfuzz::Fail((what), __FILE__, __LINE__); \
    } while (0)

// ---- Host file -------------------------------------------------------------

using Variant = fft::host::FileVariant;

// The host kit's in-memory file, strict: a copy of the document, no call
// log, both ends of every read buffer written, a nonsense count left by a
// failed read, and a call no module should make fatal.
struct FuzzFile : fft::host::MemoryFile {
    FuzzFile(const uint8_t* bytes, size_t length, Variant variant);
};

// ---- Recorded calls ---------------------------------------------------------

using fft::test::Event;
using fft::test::Routine;

// Answer of the host's break routine for the kind-1 break with this 0-based
// index in the document (and for the end-of-document break, which must not
// stop anything whatever it answers).
using BreakAnswerFn = int32_t (*)(const void* context, uint64_t index, uint32_t kind);

// Records every call as an Event and checks each as it arrives.
struct FuzzHost : fft::test::CallSink {
    std::vector<Event> events;
    LocalStream* stream = nullptr;   // checked during every call once set
    const FuzzFile* file = nullptr;  // the file behind stream
    uint64_t fileSize = 0;
    BreakAnswerFn answer = nullptr;
    const void* answerContext = nullptr;
    uint64_t kindOneBreaks = 0;  // kind-1 breaks seen so far
    bool inSection = false;      // VwStreamSection is running
    bool readOver = false;       // a stop or the end break ended this read
    bool lastStopped = false;    // the last break answer asked for a stop
    uint64_t magic = kMagic;

    static constexpr uint64_t kMagic = 0x46465446757A7A21ull;

    // Registers all eleven output routines and the user words on proc.
    void Attach(FilterProc* proc);

    void BeginRead() {
        readOver = false;
        lastStopped = false;
    }

   private:
    int32_t Answer(uint32_t kind) override;
    void Take(const Event& event) override;
};

// ---- What each read must look like -----------------------------------------

// The state a read announces at its start, kept from the calls of earlier
// reads: the character attributes, font, font height and line height last
// reported, and the tab list in force once a definition has been met.
struct AnnouncedState {
    bool attr[3] = {false, false, false};  // attributes 2, 4, 12
    uint32_t fontId = 0;
    uint32_t fontHeight = 24;
    int32_t lineHeight = 240;
    bool tabsDefined = false;
    std::vector<Event> tabList;  // the TabStop events of the list in force
};

// Checks the calls of one VwStreamRead, events[from, end), that returned
// result, and advances state past them. exactLists: the host file cannot
// fail, so a restored tab list must repeat the list in force exactly.
// lineEnds: the instance was set up with option 113 on, so line ends may be
// reported (special character 2); without it they must not be.
// Returns the index of the first call after the read's preamble.
size_t CheckRead(const std::vector<Event>& events, size_t from, int32_t result,
                 AnnouncedState& state, bool exactLists, bool lineEnds);

// Bound on the host read calls of one VwStreamRead; see fuzz_host.cpp.
struct ReadCallBound {
    uint64_t delivering;  // reads that delivered bytes
    uint64_t empty;       // reads that delivered nothing
};
ReadCallBound BoundReadCalls(uint64_t fileSize, uint32_t bufferSize, bool restores,
                             bool oneReadFails);

// The buffer size the stream uses for a value of option 112 (unset: -1).
uint32_t BufferSizeFor(int64_t optionKb);
// Sets (kb >= 0) or unsets option 112.
void SetBufferOption(int64_t optionKb);

// Number of forms option 113 takes in the behaviour bytes.
inline constexpr uint8_t kLineEndForms = 8;
// Sets option 113 in the form with this number (taken modulo kLineEndForms):
// unset, or a value of 1, 4 or 16 bytes whose first word is or is not 0.
// Returns whether that form asks for line ends.
bool SetLineEndOption(uint8_t form);
// Unsets option 113.
void UnsetLineEndOption();

// Offset of the flag in the save data that says a tab-stop definition has
// been read since the document was opened.
size_t TabsDefinedOffset();

}  // namespace fftfuzz
