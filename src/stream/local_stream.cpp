// Creation, refill, skip and repositioning of the buffered input stream.
#include "stream/local_stream.h"

#include "fftut.h"
#include "platform/heap.h"

uint32_t BufferSizeForOption(bool isSet, uint32_t kilobytes) {
    if (!isSet || kilobytes == 0) kilobytes = kDefaultBufferKb;
    // Bounded so that the shift below cannot overflow 32 bits.
    if (kilobytes > kMaxBufferKb) kilobytes = kMaxBufferKb;
    return kilobytes << 10;
}

namespace {

uint32_t ConfiguredBufferSize() {
    uint8_t value[FFT_OPTION_MAX_SIZE] = {};
    uint32_t size = sizeof value;
    const bool isSet = UTGetGlobalOption(FFT_OPTION_BUFFER_KB, value, &size) == 0;
    uint32_t kilobytes = 0;
    static_assert(sizeof kilobytes <= sizeof value);
    __builtin_memcpy(&kilobytes, value, sizeof kilobytes);
    return BufferSizeForOption(isSet, kilobytes);
}

}  // namespace

LocalStream* CreateStream(HostFile* file) {
    const uint32_t bufferSize = ConfiguredBufferSize();
    auto* stream = static_cast<LocalStream*>(PlatformHeapAlloc(sizeof(LocalStream)));
    if (stream == nullptr) return nullptr;
    stream->self = stream;
    stream->buffer = static_cast<uint8_t*>(PlatformHeapAlloc(bufferSize));
    if (stream->buffer == nullptr) {
        PlatformHeapFree(stream->self);
        return nullptr;
    }
    stream->bufferSize = bufferSize;
    stream->file = file;
    stream->base = 0;
    stream->filled = 0;
    stream->count = 0;
    // The first ReadByte refills before it looks at next.
    stream->next = stream->buffer;
    return stream;
}

HostFile* DestroyStream(LocalStream* stream) {
    HostFile* file = stream->file;
    if (stream->buffer != nullptr) PlatformHeapFree(stream->buffer);
    PlatformHeapFree(stream->self);
    return file;
}

bool Offers64BitPositions(HostFile* file) {
    const int32_t info = file->getInfo(file, FFT_HOSTFILE_INFO_64BIT, nullptr);
    return info == 0 && file->seek64 != nullptr && file->tell64 != nullptr;
}

uint16_t RefillBuffer(LocalStream* stream) {
    HostFile* file = stream->file;
    const bool offers64 = Offers64BitPositions(file);
    bool positioned = true;
    stream->base += static_cast<int64_t>(uint64_t{stream->filled});
    const uint64_t base = static_cast<uint64_t>(stream->base);
    const uint32_t low = static_cast<uint32_t>(base);
    const uint32_t high = static_cast<uint32_t>(base >> 32);
    if (offers64) {
        uint64_t position = 0;
        file->tell64(file, &position);  // status ignored: the preset 0 stands
        if (position != base) positioned = file->seek64(file, 0, low, high) == 0;
    } else {
        uint32_t position = 0;
        file->tell(file, &position);  // status ignored: the preset 0 stands
        if (high != 0) {
            // Beyond 4 GiB a 32-bit seek cannot reach base: seeking to its
            // low half would read the file's beginning again, for ever on a
            // large file. Read on only where the host already stands (as far
            // as 32 bits tell); elsewhere the file ends here.
            positioned = position == low;
        } else if (position != low) {
            positioned = file->seek(file, 0, low) == 0;
        }
    }
    // No read is attempted when positioning failed; a failed read counts as
    // having read nothing.
    if (!positioned || file->read(file, stream->buffer, stream->bufferSize, &stream->filled) != 0) {
        stream->filled = 0;
    }
    // A host that claims more bytes than the buffer holds is taken at the
    // buffer's size: every later take from the buffer trusts filled.
    if (stream->filled > stream->bufferSize) stream->filled = stream->bufferSize;
    stream->next = stream->buffer + 1;
    if (stream->filled == 0) {
        stream->count = 0;
        return kEndMarker;
    }
    stream->count = static_cast<int32_t>(stream->filled - 1);
    return stream->buffer[0];
}

uint16_t CombineWord(uint16_t high, uint16_t low) {
    // Both values are signed 16-bit numbers here: the end marker counts as
    // -1, so it is not detected but folded into the word.
    const int32_t h = static_cast<int16_t>(high);
    const int32_t l = static_cast<int16_t>(low);
    const int32_t shifted = static_cast<int32_t>((static_cast<uint32_t>(h) << 8) & 0xFFFFu);
    return static_cast<uint16_t>(shifted + l);
}

void SkipBytes(uint16_t n, LocalStream* stream) {
    uint32_t left = n;
    while (left != 0) {
        if (stream->count > 0) {
            // The buffered bytes are taken in one step, leaving count and
            // next where taking them one by one would.
            const uint32_t buffered = static_cast<uint32_t>(stream->count);
            const uint32_t step = left < buffered ? left : buffered;
            stream->count -= static_cast<int32_t>(step);
            stream->next += step;
            left -= step;
        } else {
            // The buffer is used up: one byte as ReadByte takes it, with its
            // refill, and past the end of the file one refill attempt per
            // byte.
            --left;
            (void)ReadByte(stream);
        }
    }
}

uint32_t StreamPosition(const LocalStream* stream) {
    return static_cast<uint32_t>(stream->base) + stream->filled -
           static_cast<uint32_t>(stream->count);
}

uint64_t StreamPosition64(const LocalStream* stream) {
    return static_cast<uint64_t>(stream->base) + stream->filled -
           static_cast<uint64_t>(static_cast<uint32_t>(stream->count));
}

bool IsBuffered(const LocalStream* stream, uint64_t offset) {
    const uint64_t base = static_cast<uint64_t>(stream->base);
    return base <= offset && offset < base + stream->filled;
}

bool HoldsBytes(const LocalStream* stream, uint64_t offset, uint64_t size) {
    const uint64_t base = static_cast<uint64_t>(stream->base);
    // Written so that no sum can wrap.
    return base <= offset && offset - base <= stream->filled &&
           size <= stream->filled - (offset - base);
}

uint8_t BufferedByte(const LocalStream* stream, uint64_t offset) {
    return stream->buffer[offset - static_cast<uint64_t>(stream->base)];
}

namespace {

// Moves to a buffered offset; no host call.
void MoveWithinBuffer(LocalStream* stream, uint64_t target) {
    const uint32_t offset = static_cast<uint32_t>(target - static_cast<uint64_t>(stream->base));
    stream->count = static_cast<int32_t>(stream->filled - offset);
    stream->next = stream->buffer + offset;
}

}  // namespace

int32_t RepositionStream(LocalStream* stream, uint32_t target) {
    const uint64_t t = uint64_t{target};  // widened without sign
    if (IsBuffered(stream, t)) {
        MoveWithinBuffer(stream, t);
        return 0;
    }
    stream->filled = 0;
    stream->count = 0;
    const int32_t status = stream->file->seek(stream->file, 0, target);
    stream->base = static_cast<int64_t>(t);
    return status == 0 ? 0 : -1;
}

void RepositionStream64(LocalStream* stream, uint64_t target) {
    if (target >> 32 == 0) {
        (void)RepositionStream(stream, static_cast<uint32_t>(target));
    } else if (IsBuffered(stream, target)) {
        MoveWithinBuffer(stream, target);
    } else {
        // A 32-bit seek cannot reach the target; the refill positions the
        // host file itself.
        stream->filled = 0;
        stream->count = 0;
        stream->base = static_cast<int64_t>(target);
    }
}
