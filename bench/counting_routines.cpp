/*
 * Counts a filter module's calls to its host and does nothing else with them. Each routine adds
 * one to a field of the shared counts and returns 0. The exported function hands out the routines,
 * their IDs and a pointer to the counts; nothing here resets them, so a caller measures a run as
 * the difference of two readings.
 */
#include "counting_routines.h"

namespace {

RoutineCounts counts;

// Every routine has exactly the type of its routine ID.
int32_t EmitChar(uint32_t, uint32_t, uint32_t) {
    ++counts.chars;
    return 0;
}
int32_t OneWord(uint32_t, uint32_t, uint32_t) {
    ++counts.other;
    return 0;
}
int32_t AddTabStop(const TabStopRecord*, uint32_t, uint32_t) {
    ++counts.other;
    return 0;
}
int32_t EmitBreak(uint32_t, uint32_t, uint32_t, uint32_t) {
    ++counts.other;
    return 0;  // never stops the read
}
int32_t StartSection(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++counts.other;
    return 0;
}
int32_t SetLineHeight(uint32_t, int32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++counts.other;
    return 0;
}
int32_t SetProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    ++counts.other;
    return 0;
}

// The cast only gives the routines one common type; each must be cast back to its own type before
// it is called.
template <typename F>
SORoutine Generic(F* routine) {
    return reinterpret_cast<SORoutine>(routine);
}

}  // namespace

// IDs and routines pair up by index, so both lists must keep the same order.
extern "C" __attribute__((visibility("default"))) void FftBenchCountingRoutines(
    CountingRoutines* out) {
    *out = CountingRoutines{
        {FFT_SO_EMIT_CHAR, FFT_SO_EMIT_SPECIAL, FFT_SO_SET_FONT_HEIGHT, FFT_SO_ADD_TAB_STOP,
         FFT_SO_EMIT_BREAK, FFT_SO_START_SECTION, FFT_SO_REPORT_FAILURE, FFT_SO_SET_FONT_ID,
         FFT_SO_SET_LINE_HEIGHT, FFT_SO_SET_CHAR_SET, FFT_SO_SET_PROPERTY},
        {Generic(&EmitChar), Generic(&OneWord), Generic(&OneWord), Generic(&AddTabStop),
         Generic(&EmitBreak), Generic(&StartSection), Generic(&OneWord), Generic(&OneWord),
         Generic(&SetLineHeight), Generic(&OneWord), Generic(&SetProperty)},
        &counts};
}
