// The registry of the host's output routines and the typed calls the
// interpreter makes through it.
#pragma once

#include <cstdint>

#include "frame/filter_proc.h"

// Fills every slot that VwSetSoRtn can fill with the no-op of that slot's
// own type. Called at the end of VwLocalUp.
void ResetRoutineSlots(FilterProc* proc);

// The routine a slot holds when the host has not filled it.
SORoutine DefaultRoutine(int id);

// True for the 143 IDs VwSetSoRtn accepts: 1 to 145 except 119 and 120.
constexpr bool IsAcceptedRoutineId(int id) {
    return id >= 1 && id <= 145 && id != 119 && id != 120;
}

// Calls into the host. Each casts the slot back to the routine's real type;
// the user words always come last. Slots are never tested: an unfilled slot
// holds a typed no-op.
template <typename Fn>
inline Fn Slot(const FilterProc* proc, int id) {
    return reinterpret_cast<Fn>(proc->slots[id]);
}

inline void EmitChar(FilterProc* p, uint32_t ch) {
    Slot<SOEmitCharFunc>(p, FFT_SO_EMIT_CHAR)(ch, p->user1, p->user2);
}
inline void EmitSpecial(FilterProc* p, uint32_t code) {
    Slot<SOEmitSpecialFunc>(p, FFT_SO_EMIT_SPECIAL)(code, p->user1, p->user2);
}
inline void SetFontHeight(FilterProc* p, uint32_t height) {
    Slot<SOSetFontHeightFunc>(p, FFT_SO_SET_FONT_HEIGHT)(height, p->user1, p->user2);
}
inline void AddTabStop(FilterProc* p, const TabStopRecord* stop) {
    Slot<SOAddTabStopFunc>(p, FFT_SO_ADD_TAB_STOP)(stop, p->user1, p->user2);
}
inline int32_t EmitBreak(FilterProc* p, uint32_t kind) {
    return Slot<SOEmitBreakFunc>(p, FFT_SO_EMIT_BREAK)(kind, 0, p->user1, p->user2);
}
inline void StartSection(FilterProc* p) {
    Slot<SOStartSectionFunc>(p, FFT_SO_START_SECTION)(0, 0, 0, p->user1, p->user2);
}
inline void ReportFailure(FilterProc* p, uint32_t code) {
    Slot<SOReportFailureFunc>(p, FFT_SO_REPORT_FAILURE)(code, p->user1, p->user2);
}
inline void SetFontId(FilterProc* p, uint32_t id) {
    Slot<SOSetFontIdFunc>(p, FFT_SO_SET_FONT_ID)(id, p->user1, p->user2);
}
inline void SetLineHeight(FilterProc* p, int32_t height) {
    Slot<SOSetLineHeightFunc>(p, FFT_SO_SET_LINE_HEIGHT)(3, height, 0, 0, p->user1, p->user2);
}
inline void SetCharSet(FilterProc* p, uint32_t charSet) {
    Slot<SOSetCharSetFunc>(p, FFT_SO_SET_CHAR_SET)(charSet, p->user1, p->user2);
}
inline void SetProperty(FilterProc* p, uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    Slot<SOSetPropertyFunc>(p, FFT_SO_SET_PROPERTY)(code, x, y, z, p->user1, p->user2);
}

// The line height announced for a spacing and factor: both widened without
// sign, multiplied in unsigned 32-bit arithmetic (65535 x 65535 must not
// overflow), the product read as a signed 32-bit number and halved with
// truncation toward zero.
constexpr int32_t LineHeight(uint16_t lineSpacing, uint16_t spacingFactor) {
    const uint32_t product = uint32_t{lineSpacing} * uint32_t{spacingFactor};
    return static_cast<int32_t>(product) / 2;
}
