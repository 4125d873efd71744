// The per-document instance record and the save data at its head.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fftfilter.h"

// The state that must survive from one read to the next. The host copies
// these 216 bytes out with VwGetData and back with VwSetData, so the layout
// is part of what stored copies depend on: padding is spelled out as reserved
// bytes so that every byte of the block is copied and none is left
// uninitialised.
struct SaveData {
    int16_t tabCount;  // valid entries in tabPos, 0 to 40
    uint8_t reserved0[2];
    int32_t tabPos[40];     // tab-stop positions in twips, definition order
    int32_t indentLeft;     // left indent of the current paragraph, twips
    int32_t indentFirst;    // first-line indent, twips
    uint32_t tabDefOffset;  // file offset of the 0x2B of the last definition
    uint16_t lineSpacing;
    uint16_t spacingFactor;
    uint16_t indentLevel;  // indent tabs met in the current paragraph
    int16_t scriptState;   // 0 normal, 1 superscript, -1 subscript
    uint8_t attr2On;
    uint8_t attr4On;
    uint8_t attr12On;
    uint8_t reserved1;
    uint16_t fontId;
    uint16_t fontHeight;
    uint8_t alignment;  // 1 or 4
    // Set once a tab-stop definition has been read since the document was
    // opened; until then a read restores no tab stops. Lives in what the
    // layout otherwise keeps reserved, so it travels with saved positions.
    uint8_t tabsDefined;
    uint8_t reserved2[2];
    // The high 32 bits of the definition's file offset, whose low half is
    // tabDefOffset: a definition past 4 GiB is restored from where it
    // really is. Written with tabsDefined and read only while it is set;
    // copies saved with these bytes zero restore below 4 GiB, as before.
    uint32_t tabDefOffsetHigh;
    uint8_t reserved3[16];
};
static_assert(sizeof(SaveData) == FFT_SAVE_DATA_SIZE, "save data is exactly 216 bytes");
static_assert(offsetof(SaveData, tabsDefined) == 193);
static_assert(offsetof(SaveData, tabDefOffsetHigh) == 196);
static_assert(offsetof(SaveData, reserved3) + 16 == FFT_SAVE_DATA_SIZE);

inline constexpr int kMaxTabStops = 40;
inline constexpr int kMaxPendingBlanks = 512;

// One slot per routine ID; index = ID. IDs 0, 119 and 120 are never filled.
inline constexpr int kRoutineSlotCount = 146;

struct FilterProc {
    SaveData save;  // first: the host's view of the record starts here

    // Working state of the read in progress; not saved.
    LocalStream* stream;                 // not owned
    int16_t pendingCount;                // entries in pending, 0 to 512
    uint16_t pendingBackspaces;          // backspaces met while blanks were pending
    int16_t column;                      // current text column of the line
    int16_t lineHasText;                 // 1 once something is on the line
    uint8_t pending[kMaxPendingBlanks];  // 0 a space, else a tab's column
    // 1 when the host asked for line ends (option 113) at VwLocalUp: each
    // line-end byte is then reported as special character 2. Set by every
    // VwLocalUp and kept out of the save data, so VwGetData and VwSetData
    // neither carry nor change it.
    uint8_t reportLineEnds;

    SORoutine slots[kRoutineSlotCount];
    uint32_t user1;
    uint32_t user2;
    FilterProc* self;  // the block VwFreeProc releases
};
