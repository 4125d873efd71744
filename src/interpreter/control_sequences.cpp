// The reading of a control sequence's header, the handlers of the sequences
// the filter acts on, and the table that dispatches them by (class,
// function). Every other sequence is skipped by its length.
#include "frame/routines.h"
#include "interpreter/read_loop.h"
#include "interpreter/sequence_handlers.h"
#include "interpreter/tab_stops.h"
#include "stream/local_stream.h"

namespace {

// Handlers marked "left" read exactly their own parameter bytes: surplus
// bytes go back to the read loop as ordinary input, and a short sequence
// reads on into what follows. The others end by skipping all parameters.

void SelectCharSet(FilterProc* proc, uint16_t) {
    (void)ReadWord(proc->stream);
    (void)ReadWord(proc->stream);
    SetCharSet(proc, FFT_DOCUMENT_CHARSET);
}

void SelectFont(FilterProc* proc, uint16_t) {
    SaveData& save = proc->save;
    const uint16_t font = ReadWord(proc->stream);
    const uint16_t height = ReadWord(proc->stream);
    save.fontId = font;
    // The height is signed 16-bit, divided with truncation toward zero and
    // stored (and reported) as the unsigned 16-bit field.
    save.fontHeight = static_cast<uint16_t>(static_cast<int16_t>(height) / 6);
    (void)ReadByte(proc->stream);
    SetFontId(proc, save.fontId);
    SetFontHeight(proc, save.fontHeight);
}

void VerticalBar(FilterProc* proc, uint16_t) {
    // Neither flushes pending blanks nor moves the column.
    EmitChar(proc, 0x7C);
}

void IgnoreTwoWords(FilterProc* proc, uint16_t) {
    (void)ReadWord(proc->stream);
    (void)ReadWord(proc->stream);
}

void Attribute2On(FilterProc* proc, uint16_t params) {
    proc->save.attr2On = 1;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 2, 1, 0);
    SkipBytes(params, proc->stream);
}

void Attribute2Off(FilterProc* proc, uint16_t) {
    proc->save.attr2On = 0;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 2, 0, 0);
}

void SpacingFactor(FilterProc* proc, uint16_t) {
    SaveData& save = proc->save;
    // Past the end of the file the factor is the end marker, 65535.
    save.spacingFactor = ReadByte(proc->stream);
    SetLineHeight(proc, LineHeight(save.lineSpacing, save.spacingFactor));
}

void Alignment(FilterProc* proc, uint16_t) {
    SaveData& save = proc->save;
    const uint16_t mode = ReadByte(proc->stream);
    const uint16_t key = ReadByte(proc->stream);
    if (key != 100) return;
    // Reported only when it changes.
    if (mode != 0) {
        if (save.alignment == 4) return;
        save.alignment = 4;
        SetProperty(proc, FFT_PROP_ALIGNMENT, 4, 0, 0);
    } else if (save.alignment == 4) {
        save.alignment = 1;
        SetProperty(proc, FFT_PROP_ALIGNMENT, 1, 0, 0);
    }
}

void ResetIndentation(FilterProc* proc, uint16_t) {
    (void)ReadWord(proc->stream);
    (void)ReadWord(proc->stream);
    // Superscript and subscript are left as they are.
    EndIndentation(proc);
}

void LineSpacing(FilterProc* proc, uint16_t) {
    SaveData& save = proc->save;
    save.lineSpacing = ReadWord(proc->stream);
    SetLineHeight(proc, LineHeight(save.lineSpacing, save.spacingFactor));
}

void Attribute4On(FilterProc* proc, uint16_t) {
    proc->save.attr4On = 1;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 4, 1, 0);
    // Its one parameter word is read only after the host call.
    (void)ReadWord(proc->stream);
}

void Attribute4Off(FilterProc* proc, uint16_t) {
    proc->save.attr4On = 0;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 4, 0, 0);
}

void Attribute12On(FilterProc* proc, uint16_t params) {
    proc->save.attr12On = 1;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 12, 1, 0);
    SkipBytes(params, proc->stream);
}

void Attribute12Off(FilterProc* proc, uint16_t) {
    proc->save.attr12On = 0;
    SetProperty(proc, FFT_PROP_ATTRIBUTE, 12, 0, 0);
}

// Unlike the single-byte special characters, these are not bracketed by
// character-set changes.
template <uint32_t Code>
void SpecialCharacter(FilterProc* proc, uint16_t params) {
    FlushIfPending(proc);
    EmitSpecial(proc, Code);
    proc->column = Advance(proc->column);
    proc->lineHasText = 1;
    SkipBytes(params, proc->stream);
}

constexpr SequenceRow kRows[] = {
    {0xD1, 0x01, &SelectCharSet},
    {0xD1, 0x05, &SelectFont},
    {0xD1, 0x15, &VerticalBar},
    {0xD1, 0x75, &IgnoreTwoWords},
    {0xD1, 0x8A, &Attribute2On},
    {0xD1, 0x8E, &Attribute2Off},
    {0xD2, 0x01, &TabStopDefinitionHandler},
    {0xD2, 0x09, &SpacingFactor},
    {0xD2, 0x0D, &Alignment},
    {0xD2, 0x11, &ResetIndentation},
    {0xD2, 0x15, &LineSpacing},
    {0xD4, 0x0A, &Attribute4On},
    {0xD4, 0x0E, &Attribute4Off},
    {0xD4, 0x47, &SpecialCharacter<8>},
    {0xD4, 0x72, &Attribute12On},
    {0xD4, 0x76, &Attribute12Off},
    {0xD9, 0x88, &SpecialCharacter<9>},
    {0xD9, 0x89, &SpecialCharacter<10>},
};

inline constexpr size_t kClassCount = kLastHandledClass - kFirstHandledClass + 1;
// One entry per (class, function) pair of the handled classes.
inline constexpr size_t kDispatchSize = kClassCount * 256;

constexpr std::array<SequenceHandler, kDispatchSize> MakeDispatch() {
    std::array<SequenceHandler, kDispatchSize> dispatch{};
    for (const SequenceRow& row : kRows) {
        dispatch[(row.sequenceClass - kFirstHandledClass) * 256 + row.function] = row.handler;
    }
    return dispatch;
}

constexpr std::array<SequenceHandler, kDispatchSize> kDispatch = MakeDispatch();

}  // namespace

SequenceHandler FindSequenceHandler(uint16_t sequenceClass, uint16_t function) {
    if (sequenceClass < kFirstHandledClass || sequenceClass > kLastHandledClass ||
        function > 0xFF) {
        return nullptr;
    }
    return kDispatch[(sequenceClass - kFirstHandledClass) * 256 + function];
}

namespace {

// Hands a sequence whose header was read to its handler, or skips its
// parameters by the length byte.
inline void DispatchSequence(FilterProc* proc, uint16_t sequenceClass, uint16_t length,
                             uint16_t function) {
    // The length counts itself and the function byte; 0 and 1 wrap to
    // 65534 and 65535 parameter bytes.
    const uint16_t params = static_cast<uint16_t>(length - 2);
    if (const SequenceHandler handler = FindSequenceHandler(sequenceClass, function)) {
        handler(proc, params);
    } else {
        SkipBytes(params, proc->stream);
    }
}

// A header that the buffer does not hold whole: byte by byte, with the
// refills and the end of the file that this may meet.
__attribute__((noinline)) void ParseSplitSequence(FilterProc* proc) {
    LocalStream* stream = proc->stream;
    const uint16_t sequenceClass = ReadByte(stream);
    const uint16_t length = ReadByte(stream);
    const uint16_t function = ReadByte(stream);
    DispatchSequence(proc, sequenceClass, length, function);
}

}  // namespace

void ParseControlSequence(FilterProc* proc) {
    LocalStream* stream = proc->stream;
    if (stream->count < 3) return ParseSplitSequence(proc);
    // The header is buffered: its three bytes are taken at once, leaving
    // count and next where three takes would.
    uint8_t* header = stream->next;
    stream->next = header + 3;
    stream->count -= 3;
    DispatchSequence(proc, header[0], header[1], header[2]);
}
