// The host's table of entry points and the answers to its questions.
#include <cstring>

#include "fftfilter.h"
#include "frame/export.h"

namespace {

template <typename Fn>
void* Entry(Fn fn) {
    // The table is untyped, so whoever calls through it must cast each entry back to its
    // function's real type.
    return reinterpret_cast<void*>(fn);
}

// Copied bytewise, so dest needs no alignment; the value lands in native byte order.
void PutU16(void* dest, uint16_t value) { std::memcpy(dest, &value, sizeof value); }
void PutU32(void* dest, uint32_t value) { std::memcpy(dest, &value, sizeof value); }

}  // namespace

FFT_EXPORT void VwGetRtns(void** table, uint16_t n) {
    // Written before n is looked at, so the table needs room for 36 pointers even when n is 0.
    table[34] = nullptr;
    table[35] = nullptr;
    if (n == 0) return;
    // Any n from 1 up fills slots 0 to 17, not just the first n.
    table[0] = Entry(&VwStreamOpen);
    table[1] = Entry(&VwStreamSection);
    table[2] = Entry(&VwStreamRead);
    table[3] = Entry(&VwStreamTell);
    table[4] = Entry(&VwStreamSeek);
    table[5] = Entry(&VwGetInfo);
    table[6] = Entry(&VwGetData);
    table[7] = Entry(&VwSetData);
    table[8] = Entry(&VwLocalUp);
    table[9] = Entry(&VwLocalDown);
    table[10] = Entry(&VwAllocProc);
    table[11] = Entry(&VwFreeProc);
    table[12] = Entry(&VwSetUser);
    table[13] = Entry(&VwSetSoRtn);
    table[14] = Entry(&SODummy);
    table[15] = nullptr;
    table[16] = nullptr;
    table[17] = Entry(&SODummy);
    if (n >= 19) table[18] = Entry(&VwDoSpecial);
    // Each threshold opens a whole group of slots: n = 25 clears 19 to 22 but leaves 23 to 33 as
    // the caller had them, while n = 30 clears those too, up to 33.
    if (n >= 23) {
        for (int i = 19; i <= 22; ++i) table[i] = nullptr;
    }
    if (n >= 30) {
        for (int i = 23; i <= 33; ++i) table[i] = nullptr;
    }
}

FFT_EXPORT int32_t VwGetInfo(void* dest, uint16_t code) {
    // __DATE__ is "Mmm dd yyyy" (11 characters), __TIME__ "hh:mm:ss" (8).
    static constexpr char kBuildDate[] = __DATE__;
    static constexpr char kBuildTime[] = __TIME__;
    // The sizes include the closing NUL, which codes 8 and 9 copy as well: dest must hold 12 and 9
    // bytes for them.
    static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);
    // The code decides how much is written, 2, 4, 9 or 12 bytes, and dest's size is not passed in.
    // An unknown code answers 0 and leaves dest untouched.
    switch (code) {
        case 1: PutU16(dest, FFT_SAVE_DATA_SIZE); return 1;
        case 2: PutU16(dest, 744); return 1;
        case 3: PutU16(dest, 576); return 1;
        case 4: PutU16(dest, 400); return 1;
        case 5: PutU16(dest, 440); return 1;
        case 6: PutU16(dest, 1); return 1;
        case 7: PutU16(dest, 0x040A); return 1;
        case 8: std::memcpy(dest, kBuildDate, sizeof kBuildDate); return 1;
        case 9: std::memcpy(dest, kBuildTime, sizeof kBuildTime); return 1;
        case 10: PutU16(dest, 0); return 1;
        case 11: PutU16(dest, 0); return 1;
        case 12: PutU32(dest, 0x12345678); return 1;
        case 13: PutU32(dest, 0); return 1;
        default: return 0;
    }
}

FFT_EXPORT int32_t VwDoSpecial(void) { return 0; }
