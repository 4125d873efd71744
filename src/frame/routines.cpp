// Registration of the host's output routines, the typed no-ops that stand in
// unfilled slots, and the exported no-op routine.
#include "frame/routines.h"

#include "frame/export.h"

// The exported no-op, also exported under four other names. The module never
// calls it through a slot: a call through a pointer of another type is not
// allowed, so each called slot gets a no-op of its own type instead.
FFT_EXPORT int32_t SODummy(void) { return 0; }

FFT_EXPORT int32_t VwStreamClose(void) __attribute__((alias("SODummy")));
FFT_EXPORT int32_t VwStreamReadRecord(void) __attribute__((alias("SODummy")));
FFT_EXPORT int32_t VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
FFT_EXPORT int32_t VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));

namespace {

int32_t NoOneWord(uint32_t, uint32_t, uint32_t) { return 0; }
int32_t NoTabStop(const TabStopRecord*, uint32_t, uint32_t) { return 0; }
// Answers "go on" at every break.
int32_t NoBreak(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t NoSection(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t NoLineHeight(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
int32_t NoProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

template <typename Fn>
SORoutine AsSlot(Fn fn) {
    return reinterpret_cast<SORoutine>(fn);
}

}  // namespace

SORoutine DefaultRoutine(int id) {
    switch (id) {
        case FFT_SO_EMIT_CHAR:
        case FFT_SO_EMIT_SPECIAL:
        case FFT_SO_SET_FONT_HEIGHT:
        case FFT_SO_REPORT_FAILURE:
        case FFT_SO_SET_FONT_ID:
        case FFT_SO_SET_CHAR_SET: return AsSlot(&NoOneWord);
        case FFT_SO_ADD_TAB_STOP: return AsSlot(&NoTabStop);
        case FFT_SO_EMIT_BREAK: return AsSlot(&NoBreak);
        case FFT_SO_START_SECTION: return AsSlot(&NoSection);
        case FFT_SO_SET_LINE_HEIGHT: return AsSlot(&NoLineHeight);
        case FFT_SO_SET_PROPERTY: return AsSlot(&NoProperty);
        default:
            // Never called by the module; holds the exported no-op so that
            // no slot is null.
            return AsSlot(&SODummy);
    }
}

void ResetRoutineSlots(FilterProc* proc) {
    for (int id = 0; id < kRoutineSlotCount; ++id) {
        if (IsAcceptedRoutineId(id)) proc->slots[id] = DefaultRoutine(id);
    }
}

FFT_EXPORT void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc) {
    if (!IsAcceptedRoutineId(id)) return;
    const bool empty = routine == nullptr || routine == AsSlot(&SODummy);
    proc->slots[id] = empty ? DefaultRoutine(id) : routine;
}
