// The buffered input stream over the host's file object.
#pragma once

#include <cstdint>

#include "fftfilter.h"

struct LocalStream {
    int32_t count;    // buffered bytes not yet taken; decremented before each take
    uint32_t filled;  // bytes the last refill placed in the buffer
    int64_t base;     // file offset of buffer[0]
    uint8_t* next;    // next buffered byte to take (valid while count > 0)
    HostFile* file;   // not owned
    LocalStream* self;
    uint8_t* buffer;  // owned
    uint32_t bufferSize;
};

// Value ReadByte yields past the end of the file (-1 as a signed 16-bit
// number).
inline constexpr uint16_t kEndMarker = 0xFFFF;

// Default and largest buffer sizes, in kilobytes.
inline constexpr uint32_t kDefaultBufferKb = 2;
inline constexpr uint32_t kMaxBufferKb = 65536;

// The buffer size in bytes for a value of option 112 (or the default when
// the option is not set).
uint32_t BufferSizeForOption(bool isSet, uint32_t kilobytes);

// Creates a stream over file; null when an allocation is refused (a record
// already allocated is freed again).
LocalStream* CreateStream(HostFile* file);

// Frees the buffer and the record; returns the file.
HostFile* DestroyStream(LocalStream* stream);

// The slow half of ReadByte: refills the buffer from the host file and
// returns the first new byte, or the end marker.
uint16_t RefillBuffer(LocalStream* stream);

// The next byte, 0..255, or kEndMarker. On the path of every document byte.
inline uint16_t ReadByte(LocalStream* stream) {
    if (--stream->count < 0) return RefillBuffer(stream);
    return *stream->next++;
}

// Two bytes, high first. The end marker is not detected: the two values are
// combined as signed 16-bit numbers, so a word wholly past the end is 0xFEFF
// and one whose second byte is past the end is high * 256 - 1.
uint16_t CombineWord(uint16_t high, uint16_t low);
inline uint16_t ReadWord(LocalStream* stream) {
    const uint16_t high = ReadByte(stream);
    const uint16_t low = ReadByte(stream);
    return CombineWord(high, low);
}

// Takes and discards n bytes (n is an unsigned 16-bit count).
void SkipBytes(uint16_t n, LocalStream* stream);

// The logical position: the low 32 bits of base + filled - count.
uint32_t StreamPosition(const LocalStream* stream);

// The logical position with all its bits, for the module's own returns to a
// place in files of 4 GiB and more.
uint64_t StreamPosition64(const LocalStream* stream);

// Whether the byte at offset is in the current buffer (taken or not), so
// that moving there needs no host call.
bool IsBuffered(const LocalStream* stream, uint64_t offset);

// Whether all size bytes from offset on are in the current buffer, so that
// taking them needs no refill.
bool HoldsBytes(const LocalStream* stream, uint64_t offset, uint64_t size);

// The buffered byte at offset, which must be in the current buffer; the
// position does not move.
uint8_t BufferedByte(const LocalStream* stream, uint64_t offset);

// Whether the host file positions with its 64-bit routines: getInfo answers
// 0 and seek64 and tell64 are present. Asks getInfo, as every refill does.
bool Offers64BitPositions(HostFile* file);

// Moves the logical position to an unsigned 32-bit offset: inside the
// current buffer without a host call, otherwise through the host's 32-bit
// seek. Returns 0, or -1 when that seek failed.
int32_t RepositionStream(LocalStream* stream, uint32_t target);

// Moves the logical position to a 64-bit offset. Below 4 GiB this is
// RepositionStream. Beyond, inside the current buffer it calls no host
// routine; elsewhere it leaves the stream empty with base at the target,
// and the next refill positions the host file there with the 64-bit
// routines, or, over the 32-bit ones, reads on only where the host already
// stands.
void RepositionStream64(LocalStream* stream, uint64_t target);
