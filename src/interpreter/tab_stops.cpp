#include "interpreter/tab_stops.h"

#include "frame/routines.h"
#include "interpreter/read_loop.h"
#include "stream/local_stream.h"

namespace {

// Bytes from the 0x2B of a definition up to and including its units byte.
inline constexpr uint32_t kDefinitionHeaderSize = 5;

// Kind and alignment character for an entry's type byte; the alignment
// characters are ASCII '.', ',' and ':'.
TabStopRecord RecordForType(uint8_t type) {
    switch (type) {
        case 1: return {4, 0x2E, 0x20, 0};
        case 2: return {4, 0x2C, 0x20, 0};
        case 3: return {3, 0, 0x20, 0};
        case 4: return {2, 0, 0x20, 0};
        case 5: return {4, 0x3A, 0x20, 0};
        default: return {1, 0, 0x20, 0};
    }
}

// Bytes a definition takes from its 0x2B on when it is parsed: the header,
// then length - 3 bytes of entries and skipped bytes as a 16-bit count, so a
// length byte of 0, 1 or 2 makes the definition 65538 to 65540 bytes long.
uint32_t DefinitionSize(uint8_t length) {
    return kDefinitionHeaderSize + static_cast<uint16_t>(length - 3);
}

// Whether the whole definition at offset, every byte its parse takes, is in
// the stream's buffer, so that going there, parsing it and coming back
// needs no host call.
bool DefinitionIsBuffered(const LocalStream* stream, uint64_t offset) {
    return HoldsBytes(stream, offset, kDefinitionHeaderSize) &&
           HoldsBytes(stream, offset, DefinitionSize(BufferedByte(stream, offset + 2)));
}

}  // namespace

void DefineTabStops(int16_t remaining, uint8_t units, FilterProc* proc) {
    SaveData& save = proc->save;
    LocalStream* stream = proc->stream;
    SetProperty(proc, FFT_PROP_TABS_BEGIN, 0, 0, 0);
    save.tabCount = 0;
    // remaining falls by 3 per entry, so the divisibility test answers the
    // same every time.
    while (remaining > 0 && remaining % 3 == 0 && save.tabCount < kMaxTabStops) {
        TabStopRecord record = RecordForType(static_cast<uint8_t>(ReadByte(stream)));
        const uint16_t high = ReadByte(stream);
        const uint16_t low = ReadByte(stream);
        // The position is a signed 16-bit count, 1-based; 0 stays 0.
        int32_t position = static_cast<int16_t>(CombineWord(high, low));
        if (position != 0) position -= 1;
        if (units != 1) position *= kTwipsPerColumn;
        remaining = static_cast<int16_t>(remaining - 3);
        save.tabPos[save.tabCount] = position;
        record.position = position;
        ++save.tabCount;
        AddTabStop(proc, &record);
    }
    SetProperty(proc, FFT_PROP_TABS_END, 0, 0, 0);
    // A negative remainder (a length byte below 3) becomes a count of 65533
    // to 65535 bytes.
    SkipBytes(static_cast<uint16_t>(remaining), stream);
}

uint64_t DefinitionOffset(const SaveData& save) {
    return uint64_t{save.tabDefOffsetHigh} << 32 | save.tabDefOffset;
}

void RestoreTabStops(uint64_t offset, FilterProc* proc) {
    LocalStream* stream = proc->stream;
    const uint64_t saved = StreamPosition64(stream);
    // Below 4 GiB both moves are the 32-bit repositioning the host's own
    // positions use. Beyond, a move outside the buffer needs the 64-bit
    // routines, to reach the definition and to come back: a 32-bit seek
    // would land at the offset modulo 4 GiB. Without them the stream does
    // not leave, so the read goes on from where it stands. The whole
    // definition must be buffered, not only its first byte: a parse that
    // refills moves the buffer on, and the way back would then need a seek.
    if (((offset | saved) >> 32) != 0 && !DefinitionIsBuffered(stream, offset) &&
        !Offers64BitPositions(stream->file)) {
        ReportFailure(proc, FFT_FAILURE_TAB_RESTORE);
        return;
    }
    RepositionStream64(stream, offset);
    uint16_t header[kDefinitionHeaderSize];
    for (uint16_t& b : header) {
        b = ReadByte(stream);
        if (b == kEndMarker) {
            ReportFailure(proc, FFT_FAILURE_TAB_RESTORE);
            return;
        }
    }
    // header[2] is the length byte, header[4] the units byte.
    DefineTabStops(static_cast<int16_t>(header[2] - 3), static_cast<uint8_t>(header[4]), proc);
    RepositionStream64(stream, saved);
}

void TabStopDefinitionHandler(FilterProc* proc, uint16_t params) {
    SaveData& save = proc->save;
    const uint16_t units = ReadByte(proc->stream);
    const uint64_t position = StreamPosition64(proc->stream);
    // The host's 32-bit view. A file that ends before the units byte leaves
    // fewer than five bytes taken: the low half then wraps, and the high
    // half stays 0, so such an offset is used as it always was.
    save.tabDefOffset = static_cast<uint32_t>(position) - kDefinitionHeaderSize;
    save.tabDefOffsetHigh = position < kDefinitionHeaderSize
                                ? 0
                                : static_cast<uint32_t>((position - kDefinitionHeaderSize) >> 32);
    save.tabsDefined = 1;
    // params is the length byte less 2; the entries are one byte fewer.
    DefineTabStops(static_cast<int16_t>(params - 1), static_cast<uint8_t>(units), proc);
}
