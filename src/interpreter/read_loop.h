// The read loop and the line state it keeps: pending blanks, columns, tab
// and indent columns, superscript and subscript, and the control-sequence
// frame.
#pragma once

#include <cstdint>

#include "frame/filter_proc.h"

// One text column in twips, the unit of every horizontal position.
inline constexpr int32_t kTwipsPerColumn = 144;

// Reports the pending blanks in arrival order (a space as character 0x40, a
// tab as special character 1) and empties the buffer.
void FlushPending(FilterProc* proc);

// Column of the next tab stop after column; without a later stop, the next
// multiple of 5.
int16_t NextTabColumn(int16_t column, FilterProc* proc);

// Column at which a line of a paragraph with level indent tabs starts.
int16_t IndentColumn(int16_t level, FilterProc* proc);

// Ends superscript or subscript and, when endsIndent is non-zero, the
// paragraph's indentation.
void CloseLine(uint8_t endsIndent, FilterProc* proc);

// Ends the paragraph's indentation: the indent level becomes 0, and indents
// that were set are cleared and reported as cleared.
void EndIndentation(FilterProc* proc);

// Reads a control sequence after its 0x2B byte and hands it to its handler,
// or skips its parameters by the length byte.
void ParseControlSequence(FilterProc* proc);

// The next column; columns are 16-bit and wrap.
inline int16_t Advance(int16_t column) { return static_cast<int16_t>(column + 1); }

// "Flush first": reports pending blanks before something that ends them.
inline void FlushIfPending(FilterProc* proc) {
    if (proc->pendingCount != 0) FlushPending(proc);
}
