// VwStreamRead: the read preamble, the byte loop and the line operations.
#include "interpreter/read_loop.h"

#include <array>
#include <cstddef>

#include "frame/export.h"
#include "frame/routines.h"
#include "interpreter/tab_stops.h"
#include "interpreter/text_run.h"
#include "stream/local_stream.h"

namespace {

enum class ByteAction : uint8_t {
    Nothing,
    Text,
    Tab,
    RequiredNewLine,
    Superscript,
    LineEnd,
    CarriageReturn,
    Backspace,
    ControlSequence,
    Subscript,
    IndentTab,
    PageEnd,
    Space,
    Special6,
    Special7,
    Special3,
};

constexpr std::array<ByteAction, 256> MakeByteActions() {
    std::array<ByteAction, 256> actions{};
    for (int b = 0; b < 256; ++b) {
        // Text: 0x42 to 0x5F, and 0x61 to 0xFF except 0xCA.
        const bool text = (b >= 0x42 && b <= 0x5F) || (b > 0x60 && b != 0xCA);
        actions[b] = text ? ByteAction::Text : ByteAction::Nothing;
    }
    actions[0x05] = ByteAction::Tab;
    actions[0x06] = ByteAction::RequiredNewLine;
    actions[0x09] = ByteAction::Superscript;
    actions[0x0C] = ByteAction::LineEnd;
    actions[0x15] = ByteAction::LineEnd;
    actions[0x0D] = ByteAction::CarriageReturn;
    actions[0x16] = ByteAction::Backspace;
    actions[0x1A] = ByteAction::Backspace;
    actions[0x36] = ByteAction::Backspace;
    actions[0x2B] = ByteAction::ControlSequence;
    actions[0x38] = ByteAction::Subscript;
    actions[0x39] = ByteAction::IndentTab;
    actions[0x3A] = ByteAction::PageEnd;
    actions[0x40] = ByteAction::Space;
    actions[0x41] = ByteAction::Special6;
    actions[0x60] = ByteAction::Special7;
    actions[0xCA] = ByteAction::Special3;
    return actions;
}

constexpr std::array<ByteAction, 256> kByteActions = MakeByteActions();

// A tab position's low 16 bits as a signed column count, in whole columns.
inline int16_t PositionToColumn(int32_t position) {
    return static_cast<int16_t>(static_cast<int16_t>(position) / kTwipsPerColumn);
}

inline void AppendPending(FilterProc* proc, uint8_t entry) {
    if (proc->pendingCount < kMaxPendingBlanks) {
        proc->pending[proc->pendingCount] = entry;
        ++proc->pendingCount;
    }
}

// A text byte, once any pending blank is reported: one column on.
inline void TakeText(FilterProc* proc, uint8_t b) {
    proc->column = Advance(proc->column);
    proc->lineHasText = 1;
    EmitChar(proc, b);
}

// A space: pending until the next byte shows whether text follows.
inline void TakeSpace(FilterProc* proc) {
    proc->lineHasText = 1;
    proc->column = Advance(proc->column);
    AppendPending(proc, 0);
}

void EmitBracketedSpecial(FilterProc* proc, uint32_t code) {
    FlushIfPending(proc);
    SetCharSet(proc, FFT_SPECIAL_CHARSET);
    EmitSpecial(proc, code);
    SetCharSet(proc, FFT_DOCUMENT_CHARSET);
    proc->lineHasText = 1;
    proc->column = Advance(proc->column);
}

void IndentTab(FilterProc* proc) {
    SaveData& save = proc->save;
    FlushIfPending(proc);
    save.indentLevel = static_cast<uint16_t>(save.indentLevel + 1);
    const int16_t t = NextTabColumn(proc->column, proc);
    save.indentLeft = int32_t{t} * kTwipsPerColumn;
    if (proc->lineHasText == 0) {
        save.indentFirst = int32_t{t} * kTwipsPerColumn;
    } else {
        EmitSpecial(proc, 1);
    }
    proc->column = t;
    SetProperty(proc, FFT_PROP_INDENTS, static_cast<uint32_t>(save.indentLeft), 0,
                static_cast<uint32_t>(save.indentFirst));
}

void Superscript(SaveData& save, FilterProc* proc) {
    if (save.scriptState == 0) {
        save.scriptState = 1;
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 11, 1, 0);
    } else if (save.scriptState == -1) {
        save.scriptState = 0;
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 10, 0, 0);
    }
}

void Subscript(SaveData& save, FilterProc* proc) {
    if (save.scriptState == 0) {
        save.scriptState = -1;
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 10, 1, 0);
    } else if (save.scriptState == 1) {
        save.scriptState = 0;
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 11, 0, 0);
    }
}

// The actions of superscript, subscript and the bracketed special
// characters.
inline void ActAfterText(ByteAction action, FilterProc* proc) {
    switch (action) {
        case ByteAction::Superscript: Superscript(proc->save, proc); break;
        case ByteAction::Subscript: Subscript(proc->save, proc); break;
        case ByteAction::Special6: EmitBracketedSpecial(proc, 6); break;
        case ByteAction::Special7: EmitBracketedSpecial(proc, 7); break;
        case ByteAction::Special3: EmitBracketedSpecial(proc, 3); break;
        default: break;
    }
}

// The end of a line at a line end or a carriage return: superscript and
// subscript end, and the next line starts at the indent column.
inline void StartNewLine(FilterProc* proc) {
    CloseLine(0, proc);
    proc->lineHasText = 0;
    proc->column = IndentColumn(static_cast<int16_t>(proc->save.indentLevel), proc);
}

// Announces the formatting state that survives between reads.
void ReadPreamble(LocalStream* stream, FilterProc* proc) {
    SaveData& save = proc->save;
    proc->stream = stream;
    save.scriptState = 0;
    save.indentLeft = 0;
    save.indentFirst = 0;
    save.alignment = 1;
    if (save.tabsDefined != 0) RestoreTabStops(DefinitionOffset(save), proc);
    SetProperty(proc, FFT_PROP_INDENTS, 0, 0, 0);
    SetProperty(proc, FFT_PROP_ALIGNMENT, 1, 0, 0);
    if (save.attr2On) SetProperty(proc, FFT_PROP_ATTRIBUTE, 2, 1, 0);
    if (save.attr4On) SetProperty(proc, FFT_PROP_ATTRIBUTE, 4, 1, 0);
    if (save.attr12On) SetProperty(proc, FFT_PROP_ATTRIBUTE, 12, 1, 0);
    SetFontId(proc, save.fontId);
    SetFontHeight(proc, save.fontHeight);
    SetLineHeight(proc, LineHeight(save.lineSpacing, save.spacingFactor));
    proc->pendingCount = 0;
    proc->pendingBackspaces = 0;
    proc->column = 0;
    proc->lineHasText = 0;
}

// The stream's count and filled as one word, count in the low half: what a
// host that moves the stream inside a routine changes (a move inside the
// buffer sets count, one outside empties it), read and written in one step.
static_assert(offsetof(LocalStream, count) == 0 && offsetof(LocalStream, filled) == 4);
inline uint64_t LoadMark(const LocalStream* stream) {
    uint64_t mark = 0;
    __builtin_memcpy(&mark, stream, sizeof mark);
    return mark;
}
inline void StoreMark(LocalStream* stream, uint64_t mark) {
    __builtin_memcpy(stream, &mark, sizeof mark);
}

// Reports the byte b of a text run, whose call sees the mark beforeSpace,
// less one for a space; false when the host moved the stream inside the
// call. Inside a run only a space lies below 0x41, and it sees the count of
// the text after it.
inline bool ReportRunByte(FilterProc* proc, LocalStream* stream, uint8_t b, uint64_t beforeSpace) {
    // One more for a space (below 0x41 the sum stays under 256), without a
    // branch or a flag.
    const uint64_t seen = beforeSpace + ((b + 0xBFu) >> 8);
    StoreMark(stream, seen);
    EmitChar(proc, b);
    return LoadMark(stream) == seen;
}

// Reports bytes[0, length) of a text run, one byte a step: the loop's only
// data-dependent branch is its exit, which the run's end decides anyway.
// The step counts up to 0 from the run's end, so that the count after each
// byte is the mark at the end less the step. key less a byte's address is
// the count once it is taken. Returns null, or the byte whose call saw the
// host move the stream.
inline const uint8_t* ReportRunBytes(FilterProc* proc, LocalStream* stream, const uint8_t* bytes,
                                     size_t length, uint64_t key) {
    const uint8_t* end = bytes + length;
    const uint64_t atEnd = key - 1 - reinterpret_cast<uintptr_t>(end);
    for (auto i = -static_cast<intptr_t>(length); i != 0; ++i) {
        if (!ReportRunByte(proc, stream, end[i], atEnd - static_cast<uint64_t>(i))) return end + i;
    }
    return nullptr;
}

// The column after a run whose byte at p saw the host move the stream, with
// the text that the loop had already taken after a space still reported:
// the state the byte loop would have left.
__attribute__((noinline, cold)) int16_t EndMovedRun(FilterProc* proc, int16_t column,
                                                    const uint8_t* bytes, const uint8_t* p) {
    const auto taken = static_cast<uint16_t>(p - bytes + 1);
    if (*p == kSpaceByte) {
        EmitChar(proc, p[1]);
        return static_cast<int16_t>(column + taken + 1);
    }
    return static_cast<int16_t>(column + taken);
}

inline bool AnswersStop(int32_t answer) { return (static_cast<uint32_t>(answer) & 0xFFFFu) == 1; }

// Takes the 0x2B at the stream's count and reads the control sequence
// after it. The handler reads on from next, and leaves count and next in
// step wherever it or the host puts the stream.
inline void TakeSequence(FilterProc* proc, LocalStream* stream) {
    --stream->count;
    stream->next = stream->buffer + (stream->filled - static_cast<uint32_t>(stream->count));
    ParseControlSequence(proc);
}

// The bytes that a text run acts on as the byte loop does, with nothing
// pending: superscript, subscript and the bracketed special characters.
constexpr bool ActsAfterText(ByteAction action) {
    return action == ByteAction::Superscript || action == ByteAction::Subscript ||
           action == ByteAction::Special6 || action == ByteAction::Special7 ||
           action == ByteAction::Special3;
}

// What ended a text run.
enum class RunEnd : uint8_t { Continue, Stop };

// Reports the run of text, and of single spaces followed by text, that the
// buffer holds at the stream's position, with no blank pending (just after a
// text byte), and goes on across the control sequences, superscripts,
// subscripts, bracketed special characters, line ends and carriage returns
// that it meets inside the buffer. Each call sees the count it would see had
// the bytes been taken one at a time; the count is stored before every host
// call. A host that moves the stream inside a text byte's call ends the run
// there; after any other call the next pass reads on from the count, where
// every move of the stream leaves it in step with next (or 0, which
// refills). next is set from the count when the run is over, since no host
// call looks at it. Returns Stop when a paragraph break was answered with a
// stop, which ends the read. A function of its own, so that the loop keeps
// its state in registers across the host calls; the state between the byte
// steps lives in the stream and the record, so that none of it takes a
// register from the byte loop.
__attribute__((noinline)) RunEnd ReportTextRun(FilterProc* proc) {
    LocalStream* stream = proc->stream;
    RunEnd result = RunEnd::Continue;
    for (;;) {
        const int32_t count = stream->count;
        if (count <= 0) break;
        // The stream's count is exact here; next is not kept up to date.
        const uint8_t* bytes = stream->buffer + (stream->filled - static_cast<uint32_t>(count));
        if (proc->pendingCount != 0) {
            // A blank taken before a control sequence is still pending: a
            // text byte ends it as the byte loop's text would, with the
            // blank reported once the byte is taken; a further sequence is
            // read first; anything else goes back to the byte loop.
            const uint8_t b = *bytes;
            if (b == 0x2B) {
                TakeSequence(proc, stream);
                continue;
            }
            if (!IsTextByte(b)) break;
            --stream->count;
            FlushPending(proc);
            TakeText(proc, b);
            continue;
        }
        // A flush with backspaces counted walks them off against the
        // spaces; the run then holds text alone.
        const size_t length =
            TextRunLength(bytes, static_cast<size_t>(count), proc->pendingBackspaces == 0);
        // The action of the byte after the run, looked up before the run is
        // reported, so that the tests on it after the run have their value
        // at hand, where reading it through the count that the calls left
        // behind held them up after the run's mispredicted end; a run that
        // ends the buffer has its last byte stand in, and the pass ends at
        // the count first.
        const bool endsBuffer = length == static_cast<size_t>(count);
        const ByteAction action = kByteActions[bytes[length - endsBuffer]];
        if (length != 0) {
            const uint64_t key = LoadMark(stream) - 1 + reinterpret_cast<uintptr_t>(bytes);
            if (const uint8_t* moved = ReportRunBytes(proc, stream, bytes, length, key)) {
                proc->column = EndMovedRun(proc, proc->column, bytes, moved);
                proc->lineHasText = 1;
                return RunEnd::Continue;
            }
            proc->column = static_cast<int16_t>(static_cast<uint16_t>(proc->column) + length);
            proc->lineHasText = 1;
            // Where no call moved the stream, the count is the one before
            // the run less its length.
            if (endsBuffer) break;
        }
        // The byte after the run, taken when it is one that the run can act
        // on as the byte loop would; its calls see it taken.
        if (action == ByteAction::ControlSequence) {
            TakeSequence(proc, stream);
            continue;
        }
        if (action == ByteAction::Space) {
            // A space not followed by text: pending, as in the byte loop.
            --stream->count;
            TakeSpace(proc);
            continue;
        }
        const bool lineEnd = action == ByteAction::LineEnd;
        if (!lineEnd && action != ByteAction::CarriageReturn) {
            if (!ActsAfterText(action)) break;
            --stream->count;
            ActAfterText(action, proc);
            continue;
        }
        --stream->count;
        if (lineEnd) {
            // Only at the host's request: a host that did not ask sees no
            // call of the line end's own.
            if (proc->reportLineEnds != 0) EmitSpecial(proc, FFT_SPECIAL_LINE_END);
        } else if (AnswersStop(EmitBreak(proc, FFT_BREAK_PARAGRAPH))) {
            // A stop returns before the new line starts.
            result = RunEnd::Stop;
            break;
        }
        StartNewLine(proc);
    }
    // Set, not advanced: a host may have sought to where the stream stands,
    // which leaves count as it was but puts next at the byte to take.
    stream->next = stream->buffer + (stream->filled - static_cast<uint32_t>(stream->count));
    return result;
}

}  // namespace

void FlushPending(FilterProc* proc) {
    if (proc->pendingCount == 1 && proc->pendingBackspaces == 0) {
        // One blank and no backspace, the common case: nothing to walk.
        if (proc->pending[0] == 0) {
            EmitChar(proc, 0x40);
        } else {
            EmitSpecial(proc, 1);
        }
        proc->pendingCount = 0;
        return;
    }
    // Walk back from the last entry against the backspace count: a space uses
    // one backspace, a tab as many as its entry value. The walk withdraws
    // nothing; every pending blank is reported all the same.
    for (int i = proc->pendingCount - 1; i >= 0 && proc->pendingBackspaces != 0; --i) {
        const uint8_t entry = proc->pending[i];
        if (entry == 0) {
            --proc->pendingBackspaces;
        } else if (entry >= (proc->pendingBackspaces & 0xFFu)) {
            proc->pendingBackspaces = 0;
        } else {
            proc->pendingBackspaces = static_cast<uint16_t>(proc->pendingBackspaces - entry);
        }
    }
    for (int i = 0; i < proc->pendingCount; ++i) {
        if (proc->pending[i] == 0) {
            EmitChar(proc, 0x40);
        } else {
            EmitSpecial(proc, 1);
        }
    }
    proc->pendingCount = 0;
}

int16_t NextTabColumn(int16_t column, FilterProc* proc) {
    const SaveData& save = proc->save;
    // tabCount never exceeds 40 in save data the module wrote; the bound
    // keeps a foreign block from walking past the table.
    const int16_t count = save.tabCount < kMaxTabStops ? save.tabCount : kMaxTabStops;
    const int32_t here = int32_t{column} * kTwipsPerColumn;
    for (int16_t i = 0; i < count; ++i) {
        if (save.tabPos[i] > here) return PositionToColumn(save.tabPos[i]);
    }
    return static_cast<int16_t>(column - column % 5 + 5);
}

int16_t IndentColumn(int16_t level, FilterProc* proc) {
    const SaveData& save = proc->save;
    // Bounded by the 40 positions and the first position that is not
    // positive, not by tabCount: stops left over from an earlier, longer
    // definition still count.
    int i = 0;
    while (i < kMaxTabStops && save.tabPos[i] > 0 && level > 0) {
        ++i;
        --level;
    }
    return i > 0 ? PositionToColumn(save.tabPos[i - 1]) : int16_t{5};
}

void CloseLine(uint8_t endsIndent, FilterProc* proc) {
    SaveData& save = proc->save;
    if (save.scriptState == -1) {
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 10, 0, 0);
    } else if (save.scriptState == 1) {
        SetProperty(proc, FFT_PROP_ATTRIBUTE, 11, 0, 0);
    }
    save.scriptState = 0;
    if (endsIndent != 0) EndIndentation(proc);
}

void EndIndentation(FilterProc* proc) {
    SaveData& save = proc->save;
    save.indentLevel = 0;
    if (save.indentLeft != 0 || save.indentFirst != 0) {
        save.indentLeft = 0;
        save.indentFirst = 0;
        SetProperty(proc, FFT_PROP_INDENTS, 0, 0, 0);
    }
}

FFT_EXPORT int32_t VwStreamRead(LocalStream* stream, FilterProc* proc) {
    ReadPreamble(stream, proc);
    for (;;) {
        const uint16_t b = ReadByte(proc->stream);
        if (b == kEndMarker) {
            FlushIfPending(proc);
            EmitBreak(proc, FFT_BREAK_DOCUMENT);
            return -1;
        }
        switch (kByteActions[b]) {
            case ByteAction::Nothing: break;
            case ByteAction::Text:
                FlushIfPending(proc);
                TakeText(proc, static_cast<uint8_t>(b));
                if (ReportTextRun(proc) == RunEnd::Stop) return 0;
                break;
            case ByteAction::Space: TakeSpace(proc); break;
            case ByteAction::Tab: {
                proc->lineHasText = 1;
                const int16_t t = NextTabColumn(proc->column, proc);
                // A column whose low 8 bits are 0 makes an entry of 0: it is
                // reported as a space.
                AppendPending(proc, static_cast<uint8_t>(t));
                proc->column = t;
                break;
            }
            case ByteAction::IndentTab: IndentTab(proc); break;
            case ByteAction::Superscript:
            case ByteAction::Subscript:
            case ByteAction::Special6:
            case ByteAction::Special7:
            case ByteAction::Special3: ActAfterText(kByteActions[b], proc); break;
            case ByteAction::Backspace:
                if (proc->pendingCount != 0) {
                    proc->pendingBackspaces = static_cast<uint16_t>(proc->pendingBackspaces + 1);
                }
                break;
            case ByteAction::LineEnd:
                FlushIfPending(proc);
                // Only at the host's request: a host that did not ask sees no
                // call of the line end's own.
                if (proc->reportLineEnds != 0) EmitSpecial(proc, FFT_SPECIAL_LINE_END);
                StartNewLine(proc);
                break;
            case ByteAction::CarriageReturn:
                FlushIfPending(proc);
                // A stop returns before the new line starts.
                if (AnswersStop(EmitBreak(proc, FFT_BREAK_PARAGRAPH))) return 0;
                StartNewLine(proc);
                break;
            case ByteAction::RequiredNewLine:
                FlushIfPending(proc);
                if (AnswersStop(EmitBreak(proc, FFT_BREAK_PARAGRAPH))) return 0;
                CloseLine(1, proc);
                proc->column = 0;
                proc->lineHasText = 0;
                break;
            case ByteAction::PageEnd:
                FlushIfPending(proc);
                EmitSpecial(proc, 4);
                CloseLine(1, proc);
                proc->column = 0;
                proc->lineHasText = 0;
                break;
            case ByteAction::ControlSequence: ParseControlSequence(proc); break;
        }
    }
}
