#include "python/src/result_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/utf8.h"

namespace fft::python {
namespace {

// Bytes moved out between two releases of the pages read.
constexpr size_t kReleaseStep = size_t{4} << 20;

// Decodes the valid UTF-8 in text into target up to the last sequence that
// ends within it; returns the bytes decoded and moves target past the units
// written.
template <typename Unit>
size_t DecodeWhole(std::string_view text, Unit*& target) {
    const char* const data = text.data();
    const size_t size = text.size();
    Unit* out = target;
    size_t i = 0;
    while (i < size) {
        const size_t ascii = AsciiPrefix(data + i, size - i);
        for (size_t k = 0; k < ascii; ++k) out[k] = static_cast<unsigned char>(data[i + k]);
        out += ascii;
        i += ascii;
        if (i == size) break;
        const auto lead = static_cast<unsigned char>(data[i]);
        const size_t length = Utf8SequenceLength(lead);
        if (size - i < length) break;
        *out++ = static_cast<Unit>(formats::FirstUtf8(text.substr(i, length)).codePoint);
        i += length;
    }
    target = out;
    return i;
}

}  // namespace

ResultBuffer::ResultBuffer(size_t expected, bool tallied) : bytes_(expected), tallied_(tallied) {}

int ResultBuffer::Write(std::string_view bytes) {
    if (!bytes_.Append(bytes)) return ENOMEM;
    if (tallied_) tally_.Add(bytes);
    return 0;
}

void ResultBuffer::MoveBytes(void* target) {
    auto* out = static_cast<unsigned char*>(target);
    for (size_t done = 0; done < bytes_.size();) {
        const size_t step = std::min(kReleaseStep, bytes_.size() - done);
        PrefaultPages(out + done, step);
        std::memcpy(out + done, bytes_.data() + done, step);
        done += step;
        bytes_.Release(done);
    }
}

template <typename Unit>
void ResultBuffer::MoveDecodedAs(Unit* target) {
    const std::string_view all = bytes();
    Unit* const end = target + tally_.codePoints();
    for (size_t done = 0; done < all.size();) {
        // A step ends where a sequence does; the next one takes up the rest.
        const size_t step = std::min(kReleaseStep + 3, all.size() - done);
        // At most a unit per byte.
        PrefaultPages(target,
                      std::min<size_t>(step, static_cast<size_t>(end - target)) * sizeof(Unit));
        const size_t decoded = DecodeWhole(all.substr(done, step), target);
        if (decoded == 0) break;  // an unfinished sequence, which a valid text has not
        done += decoded;
        bytes_.Release(done);
    }
}

void ResultBuffer::MoveDecoded(void* target, size_t unitSize) {
    switch (unitSize) {
        case 1: MoveDecodedAs(static_cast<uint8_t*>(target)); break;
        case 2: MoveDecodedAs(static_cast<uint16_t*>(target)); break;
        default: MoveDecodedAs(static_cast<uint32_t*>(target)); break;
    }
}

}  // namespace fft::python
