/* Compiled as C to keep the public headers usable from C hosts. */
#include "fftfilter.h"
#include "fftut.h"

_Static_assert(sizeof(TabStopRecord) == 16, "TabStopRecord is 16 bytes");
_Static_assert(sizeof(FileTypeInfo) == 40, "FileTypeInfo is 40 bytes");
_Static_assert(sizeof(HostFile) == 9 * sizeof(void*), "HostFile has nine pointer-sized entries");

static int32_t KeepsTheRoutineTypes(uint32_t ch, uint32_t user1, uint32_t user2) {
    return (int32_t)(ch + user1 + user2);
}

SOEmitCharFunc fft_header_check_routine(void) { return &KeepsTheRoutineTypes; }
