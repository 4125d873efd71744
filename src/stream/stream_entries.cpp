// The stream's exported entry points.
#include "frame/export.h"
#include "frame/line_end_option.h"
#include "frame/routines.h"
#include "stream/local_stream.h"

FFT_EXPORT void VwLocalUp(HostFile* file, LocalStream** stream, FilterProc* proc) {
    *stream = CreateStream(file);
    proc->reportLineEnds = LineEndsRequested() ? 1 : 0;
    // The slots are reset even when no stream could be created; the
    // instance's stream field is left to VwStreamOpen.
    ResetRoutineSlots(proc);
}

FFT_EXPORT void VwLocalDown(LocalStream* stream, HostFile** file) { *file = DestroyStream(stream); }

FFT_EXPORT int32_t VwStreamTell(LocalStream* stream, uint32_t* position) {
    *position = StreamPosition(stream);
    return 0;
}

FFT_EXPORT int32_t VwStreamSeek(LocalStream* stream, const uint32_t* position) {
    return RepositionStream(stream, *position);
}
