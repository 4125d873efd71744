#include "fuzz_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fftut.h"
#include "frame/filter_proc.h"
#include "host/sink_routines.h"

namespace fftfuzz {

void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\n*** fftfilter invariant violated: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

// ---- Host file -------------------------------------------------------------

namespace {

void Misuse(const char* what) { Fail(what, __FILE__, __LINE__); }

}  // namespace

FuzzFile::FuzzFile(const uint8_t* bytes, size_t length, Variant variant)
    : MemoryFile(std::vector<uint8_t>(bytes, bytes + length), variant) {
    logCalls = false;
    scribble = true;
    misuse = &Misuse;
}

// ---- Recording host ---------------------------------------------------------

namespace {

// The user words hold the host's address (AddressUsers); every call is
// checked on arrival: not after the read has ended, and with the stream
// within the file.
struct CheckedUsers {
    template <typename Call>
    static int32_t Deliver(uint32_t user1, uint32_t user2, Call call) {
        FuzzHost& host = static_cast<FuzzHost&>(fft::host::AddressUsers::Of(user1, user2));
        FUZZ_CHECK(host.magic == FuzzHost::kMagic, "output routines get the user words last");
        FUZZ_CHECK(!host.readOver, "no call after a stop or the end-of-document break");
        if (host.stream != nullptr) {
            uint32_t position = 0;
            FUZZ_CHECK(VwStreamTell(host.stream, &position) == 0, "VwStreamTell returns 0");
            FUZZ_CHECK(position <= host.fileSize, "the stream position stays within the file");
        }
        return call(host);
    }
};

}  // namespace

int32_t FuzzHost::Answer(uint32_t kind) {
    const uint64_t index = kindOneBreaks;
    if (kind == FFT_BREAK_PARAGRAPH) ++kindOneBreaks;
    return answer != nullptr ? answer(answerContext, index, kind) : 0;
}

void FuzzHost::Take(const Event& event) {
    if (event.routine == Routine::Section) {
        FUZZ_CHECK(inSection, "the section starts only in VwStreamSection");
    }
    events.push_back(event);
    if (event.routine != Routine::Break) return;
    const uint32_t kind = event.a;
    lastStopped = kind == FFT_BREAK_PARAGRAPH && (event.c & 0xFFFF) == 1;
    if (kind == FFT_BREAK_DOCUMENT && file != nullptr) {
        // The end of the document is reported only when the host has just
        // said that there is nothing more: a read without bytes, or a failed
        // seek.
        FUZZ_CHECK(file->lastFoundNothing, "the end break follows a host read that gave nothing");
        if (!file->Faulty() && stream != nullptr) {
            uint32_t position = 0;
            VwStreamTell(stream, &position);
            FUZZ_CHECK(position == fileSize, "a file that cannot fail ends at its size");
        }
    }
    readOver = lastStopped || kind == FFT_BREAK_DOCUMENT;
}

void FuzzHost::Attach(FilterProc* proc) {
    fft::host::SinkRoutines<CheckedUsers>::Register(&VwSetSoRtn, proc);
    VwSetUser(fft::host::AddressUsers::User1(*this), fft::host::AddressUsers::User2(*this), proc);
}

// ---- What each read must look like -----------------------------------------

namespace {

bool IsTextByte(uint32_t b) {
    return (b >= 0x42 && b <= 0x5F) || (b >= 0x61 && b <= 0xFF && b != 0xCA);
}

bool Is(const Event& e, Routine routine) { return e.routine == routine; }
bool IsProperty(const Event& e, uint32_t code) {
    return e.routine == Routine::Property && e.a == code;
}
bool IsStop(const Event& e) {
    return Is(e, Routine::Break) && e.a == FFT_BREAK_PARAGRAPH && (e.c & 0xFFFF) == 1;
}

void CheckTabStop(const Event& e) {
    struct Kind {
        uint32_t kind, alignChar;
    };
    static constexpr Kind kKinds[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0x2E}, {4, 0x2C}, {4, 0x3A}};
    bool known = false;
    for (const Kind& k : kKinds) known = known || (e.a == k.kind && e.b == k.alignChar);
    FUZZ_CHECK(known, "a tab stop has a kind and alignment character of the type table");
    FUZZ_CHECK(e.c == 0x20, "a tab stop's leader character is 0x20");
}

// A list that starts at events[i] (property 21): at most 40 stops, closed by
// property 23. Returns the index after the closing property.
size_t ParseTabList(const std::vector<Event>& events, size_t i, std::vector<Event>& stops) {
    const Event& open = events[i];
    FUZZ_CHECK(open.b == 0 && open.c == 0 && open.d == 0, "property 21 is 21 0 0 0");
    stops.clear();
    for (++i; i < events.size() && Is(events[i], Routine::TabStop); ++i) {
        CheckTabStop(events[i]);
        stops.push_back(events[i]);
    }
    FUZZ_CHECK(stops.size() <= 40, "a tab list has at most 40 stops");
    FUZZ_CHECK(i < events.size() && IsProperty(events[i], FFT_PROP_TABS_END),
               "a tab list is closed by property 23");
    const Event& close = events[i];
    FUZZ_CHECK(close.b == 0 && close.c == 0 && close.d == 0, "property 23 is 23 0 0 0");
    return i + 1;
}

void Expect(const std::vector<Event>& events, size_t& i, const Event& expected, const char* what) {
    FUZZ_CHECK(i < events.size() && events[i] == expected, what);
    ++i;
}

}  // namespace

size_t CheckRead(const std::vector<Event>& events, size_t from, int32_t result,
                 AnnouncedState& state, bool exactLists, bool lineEnds) {
    FUZZ_CHECK(result == 0 || result == -1, "a read returns only 0 or -1");
    const size_t end = events.size();
    size_t i = from;

    // The preamble: the tab list in force once a definition has been read
    // (or failure 9 when its header is no longer there), then indents,
    // alignment, the attributes that are on, font, font height, line height.
    if (state.tabsDefined) {
        FUZZ_CHECK(i < end, "a read after a definition starts by restoring it");
        if (Is(events[i], Routine::Failure)) {
            FUZZ_CHECK(events[i].a == FFT_FAILURE_TAB_RESTORE, "the only failure code is 9");
            FUZZ_CHECK(!exactLists, "a definition in a file that cannot fail is always restored");
            ++i;
        } else {
            FUZZ_CHECK(IsProperty(events[i], FFT_PROP_TABS_BEGIN),
                       "a read after a definition starts with its tab list");
            std::vector<Event> stops;
            i = ParseTabList(events, i, stops);
            FUZZ_CHECK(!exactLists || stops == state.tabList,
                       "the restored tab list repeats the list in force");
            state.tabList = stops;
        }
    }
    Expect(events, i, Event{Routine::Property, FFT_PROP_INDENTS, 0, 0, 0},
           "the preamble clears the indents");
    Expect(events, i, Event{Routine::Property, FFT_PROP_ALIGNMENT, 1, 0, 0},
           "the preamble announces alignment 1");
    static constexpr uint32_t kAttributes[3] = {2, 4, 12};
    for (int k = 0; k < 3; ++k) {
        if (state.attr[k]) {
            Expect(events, i, Event{Routine::Property, FFT_PROP_ATTRIBUTE, kAttributes[k], 1, 0},
                   "the preamble announces each attribute that is on, in order");
        }
    }
    Expect(events, i, Event{Routine::FontId, state.fontId}, "the preamble announces the font");
    Expect(events, i, Event{Routine::FontHeight, state.fontHeight},
           "the preamble announces the font height");
    Expect(events, i, Event{Routine::LineHeight, 3, static_cast<uint32_t>(state.lineHeight), 0, 0},
           "the preamble announces the line height");
    const size_t bodyStart = i;

    // The body.
    int script = 0;
    uint32_t alignment = 1;
    for (; i < end; ++i) {
        const Event& e = events[i];
        const bool last = i + 1 == end;
        switch (e.routine) {
            case Routine::Char:
                FUZZ_CHECK(e.a == 0x40 || IsTextByte(e.a),
                           "characters are text bytes or the pending space 0x40");
                break;
            case Routine::Special: {
                const bool bracketed = e.a == 3 || e.a == 6 || e.a == 7;
                FUZZ_CHECK(bracketed || e.a == 1 || e.a == 4 || e.a == 8 || e.a == 9 || e.a == 10 ||
                               (lineEnds && e.a == FFT_SPECIAL_LINE_END),
                           "a special character code from the table; 2 only when asked for");
                const bool after =
                    i > bodyStart && events[i - 1] == Event{Routine::CharSet, FFT_SPECIAL_CHARSET};
                FUZZ_CHECK(bracketed == after,
                           "specials 3, 6 and 7, and only they, follow the special character set");
                if (bracketed) {
                    const Event documentSet{Routine::CharSet, FFT_DOCUMENT_CHARSET};
                    FUZZ_CHECK(!last && events[i + 1] == documentSet,
                               "the document character set follows specials 3, 6 and 7");
                }
                break;
            }
            case Routine::CharSet:
                FUZZ_CHECK(e.a == FFT_DOCUMENT_CHARSET || e.a == FFT_SPECIAL_CHARSET,
                           "a known character set");
                if (e.a == FFT_SPECIAL_CHARSET) {
                    FUZZ_CHECK(!last && Is(events[i + 1], Routine::Special),
                               "the special character set is followed by its character");
                }
                break;
            case Routine::Break:
                FUZZ_CHECK(e.a == FFT_BREAK_PARAGRAPH || e.a == FFT_BREAK_DOCUMENT,
                           "break kind 1 or 2");
                FUZZ_CHECK(e.b == 0, "a break's second argument is 0");
                if (e.a == FFT_BREAK_DOCUMENT) {
                    FUZZ_CHECK(last && result == -1, "the end break ends the read with -1");
                } else if (IsStop(e)) {
                    FUZZ_CHECK(last && result == 0, "a stop answer ends the read with 0");
                }
                break;
            case Routine::TabStop: FUZZ_CHECK(false, "a tab stop only inside a tab list"); break;
            case Routine::Property:
                switch (e.a) {
                    case FFT_PROP_TABS_BEGIN:
                        i = ParseTabList(events, i, state.tabList) - 1;
                        state.tabsDefined = true;
                        break;
                    case FFT_PROP_ATTRIBUTE:
                        FUZZ_CHECK(e.d == 0 && e.c <= 1, "property 8 is 8 x 0|1 0");
                        if (e.b == 2 || e.b == 4 || e.b == 12) {
                            state.attr[e.b == 2 ? 0 : e.b == 4 ? 1 : 2] = e.c == 1;
                        } else if (e.b == 11 && e.c == 1) {
                            FUZZ_CHECK(script == 0, "superscript starts only from normal");
                            script = 1;
                        } else if (e.b == 10 && e.c == 1) {
                            FUZZ_CHECK(script == 0, "subscript starts only from normal");
                            script = -1;
                        } else if (e.b == 11) {
                            FUZZ_CHECK(script == 1, "superscript ends only after it started");
                            script = 0;
                        } else if (e.b == 10) {
                            FUZZ_CHECK(script == -1, "subscript ends only after it started");
                            script = 0;
                        } else {
                            FUZZ_CHECK(false, "attribute 2, 4, 12, 10 or 11");
                        }
                        break;
                    case FFT_PROP_ALIGNMENT:
                        FUZZ_CHECK((e.b == 1 || e.b == 4) && e.c == 0 && e.d == 0,
                                   "alignment 1 or 4");
                        FUZZ_CHECK(e.b != alignment, "alignment is reported only when it changes");
                        alignment = e.b;
                        break;
                    case FFT_PROP_INDENTS:
                        FUZZ_CHECK(e.c == 0, "property 13 is 13 left 0 first");
                        FUZZ_CHECK(static_cast<int32_t>(e.b) % 144 == 0 &&
                                       static_cast<int32_t>(e.d) % 144 == 0,
                                   "indents are whole columns");
                        break;
                    default: FUZZ_CHECK(false, "property 8, 12, 13, 21 or 23"); break;
                }
                break;
            case Routine::FontId:
                FUZZ_CHECK(e.a <= 0xFFFF, "a 16-bit font");
                state.fontId = e.a;
                break;
            case Routine::FontHeight:
                FUZZ_CHECK(e.a <= 0xFFFF, "a 16-bit font height");
                state.fontHeight = e.a;
                break;
            case Routine::LineHeight:
                FUZZ_CHECK(e.a == 3 && e.c == 0 && e.d == 0, "line height 3 h 0 0");
                state.lineHeight = static_cast<int32_t>(e.b);
                break;
            case Routine::Failure:
                FUZZ_CHECK(false, "failure 9 only while restoring tab stops");
                break;
            case Routine::Section: FUZZ_CHECK(false, "no section start inside a read"); break;
        }
    }
    FUZZ_CHECK(end > bodyStart, "every read ends with a break");
    const Event& final = events[end - 1];
    if (result == 0) {
        FUZZ_CHECK(IsStop(final), "0 only right after a kind-1 break answered with low half 1");
    } else {
        FUZZ_CHECK(Is(final, Routine::Break) && final.a == FFT_BREAK_DOCUMENT,
                   "-1 only after the end-of-document break");
    }
    return bodyStart;
}

// How many host reads one VwStreamRead may cost.
//
// A read consists of at most two runs, each of which takes bytes forward from
// one starting position: the restoration of the tab stops (from the recorded
// definition) when a definition has been read, and the body (from where the
// read is to start). Between runs the stream repositions; inside a run it
// never goes back.
//
// Reads that deliver bytes: each run reads consecutive buffers forward from
// its start, every one full except the last, so it needs at most
// ceil(fileSize / bufferSize) of them.
//
// Reads that deliver nothing: at the end of the file every byte taken costs
// one read. Once a run has met the end it stays there (the file does not
// grow, and a fault that lasts stays), so only what one run takes after the
// end counts, plus the one read that a one-off read fault spoils:
//  - the body: the rest of at most one control sequence that straddles the
//    end -- class, length and function (3), then at most the units byte of a
//    definition (1) and a 16-bit skip (65535) -- and the end marker that
//    ends the loop (1): 65540;
//  - the restoration: of its five header bytes only one can be the end
//    marker (it stops there), then at most a 16-bit skip: 65536.
// So a run costs at most 65540 such reads. The bound is loose for one
// straddling sequence, but a runaway skip (a count wider than 16 bits, a
// skip taken twice, a refill loop that never ends) or a refill that reads a
// buffer more than once breaks one of the two halves.
ReadCallBound BoundReadCalls(uint64_t fileSize, uint32_t bufferSize, bool restores,
                             bool oneReadFails) {
    constexpr uint64_t kMostTakesPastEnd = 3 + 1 + 65535 + 1;
    const uint64_t runs = restores ? 2 : 1;
    const uint64_t buffers = (fileSize + bufferSize - 1) / bufferSize;
    return ReadCallBound{runs * buffers, runs * kMostTakesPastEnd + (oneReadFails ? 1 : 0)};
}

uint32_t BufferSizeFor(int64_t optionKb) {
    // Unset, or 0, gives 2 KB (fftut.h).
    return optionKb <= 0 ? 2048u : static_cast<uint32_t>(optionKb) * 1024u;
}

void SetBufferOption(int64_t optionKb) {
    if (optionKb < 0) {
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    } else {
        const uint32_t kb = static_cast<uint32_t>(optionKb);
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    }
}

bool SetLineEndOption(uint8_t form) {
    struct Form {
        uint8_t bytes[FFT_OPTION_MAX_SIZE];
        uint32_t size;  // 0: unset
        bool on;
    };
    // Native byte order: on this little-endian target the first byte is the
    // word's low byte.
    static constexpr Form kForms[kLineEndForms] = {
        {{}, 0, false},
        {{0, 0, 0, 0}, 4, false},
        {{1, 0, 0, 0}, 4, true},
        {{0, 1, 0, 0}, 4, true},
        {{1}, 1, true},
        {{0}, 1, false},
        {{0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         16,
         true},
        {{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         16,
         false},
    };
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    const Form& f = kForms[form % kLineEndForms];
    UTSetGlobalOption(FFT_OPTION_LINE_ENDS, f.size != 0 ? f.bytes : nullptr, f.size);
    return f.on;
}

void UnsetLineEndOption() { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0); }

size_t TabsDefinedOffset() { return offsetof(SaveData, tabsDefined); }

}  // namespace fftfuzz
