/*
 * Turns a stream of UTF-8 chunks into an array of fixed-width characters, using the narrowest unit
 * that holds the widest character met so far. Write copies ASCII runs in bulk and decodes other
 * sequences one at a time, and the unit store supplies the room as text grows or needs wider
 * units. A sequence cut off by the end of a chunk is carried into the next Write. The first
 * invalid sequence switches the builder for good to collecting plain bytes, rebuilt from the
 * characters stored so far. End must follow the last Write, since only it deals with a sequence
 * still left incomplete.
 */
#include "python/src/text_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "formats/encoding/utf8.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fft::python {
namespace {

// Counted in units, not bytes: 65536 characters take 64 KiB at one byte each and 256 KiB at four.
constexpr size_t kFirstRoom = size_t{1} << 16;

// How many of the bytes at the start of data are ASCII.
size_t AsciiPrefix(const char* data, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the common case in every text format.
    while (size - i >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int high = _mm_movemask_epi8(block);
        // The mask has one bit per byte, the lowest for the first, so its trailing zeros count the
        // ASCII bytes before the first high one: mask 0b1000 gives 3.
        if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        i += 16;
    }
#endif
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    return i;
}

// The bytes a sequence starting with lead takes, 0 for a byte that starts
// none (a continuation byte, or one that never appears in UTF-8).
size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; above F4 the
    // code points would pass 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Put compares kinds with >, so the enumerators must stay ordered from narrowest to widest.
TextKind KindFor(char32_t c) {
    if (c < 0x80) return TextKind::Ascii;
    if (c < 0x100) return TextKind::Latin1;
    if (c < 0x10000) return TextKind::Ucs2;
    return TextKind::Ucs4;
}

template <typename Unit>
void Widen(const char* ascii, size_t count, Unit* out) {
    size_t k = 0;
#if defined(__SSE2__)
    // Sixteen characters a step, each byte zero-extended to its unit: most
    // of a text is ASCII runs, and a str of two or four bytes a character
    // is written at the speed of a copy.
    const __m128i zero = _mm_setzero_si128();
    for (; count - k >= 16; k += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ascii + k));
        const __m128i low = _mm_unpacklo_epi8(bytes, zero);
        const __m128i high = _mm_unpackhi_epi8(bytes, zero);
        if constexpr (sizeof(Unit) == 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8), high);
        } else {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 4),
                             _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 8),
                             _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k + 12),
                             _mm_unpackhi_epi16(high, zero));
        }
    }
#endif
    for (; k < count; ++k) out[k] = static_cast<unsigned char>(ascii[k]);
}

}  // namespace

size_t UnitSize(TextKind kind) {
    switch (kind) {
        case TextKind::Ascii:
        case TextKind::Latin1: return 1;
        case TextKind::Ucs2: return 2;
        case TextKind::Ucs4: break;
    }
    return 4;
}

// The upper limit of the kind's range, not the widest character actually stored.
char32_t WidestOf(TextKind kind) {
    switch (kind) {
        case TextKind::Ascii: return 0x7F;
        case TextKind::Latin1: return 0xFF;
        case TextKind::Ucs2: return 0xFFFF;
        case TextKind::Ucs4: break;
    }
    return 0x10FFFF;
}

TextBuilder::TextBuilder(UnitStore& store, size_t expected) : store_(store), expected_(expected) {}

// Makes room for more units beyond length_. Doubling keeps the number of resizes small: with 65536
// units of room, 65530 used and 10 wanted, the new room is 131072 unless expected_ is larger. On
// failure the fields keep their old values.
bool TextBuilder::Reserve(size_t more) {
    if (capacity_ - length_ >= more) return true;
    const size_t capacity = std::max({length_ + more, capacity_ * 2, expected_, kFirstRoom});
    void* units = store_.Resize(capacity, kind_, length_);
    if (units == nullptr) return false;
    units_ = units;
    capacity_ = capacity;
    return true;
}

// The caller must have reserved count units first; nothing is checked here.
void TextBuilder::PutAscii(const char* ascii, size_t count) {
    switch (kind_) {
        case TextKind::Ascii:
        case TextKind::Latin1:
            std::memcpy(static_cast<uint8_t*>(units_) + length_, ascii, count);
            break;
        case TextKind::Ucs2: Widen(ascii, count, static_cast<uint16_t*>(units_) + length_); break;
        case TextKind::Ucs4: Widen(ascii, count, static_cast<uint32_t*>(units_) + length_); break;
    }
    length_ += count;
}

bool TextBuilder::Put(char32_t c) {
    const TextKind needed = KindFor(c);
    // The kind only ever widens: after "abc", U+00E9 makes it Latin1 and U+20AC then makes it
    // Ucs2. Going from Ascii to Latin1 also passes through Resize, although the unit size stays
    // one byte.
    if (needed > kind_) {
        // The same room, in wider units (the first room if there was none).
        const size_t capacity = capacity_ > 0 ? capacity_ : std::max(expected_, kFirstRoom);
        void* units = store_.Resize(capacity, needed, length_);
        if (units == nullptr) return false;
        units_ = units;
        capacity_ = capacity;
        kind_ = needed;
    }
    if (!Reserve(1)) return false;
    switch (UnitSize(kind_)) {
        case 1: static_cast<uint8_t*>(units_)[length_] = static_cast<uint8_t>(c); break;
        case 2: static_cast<uint16_t*>(units_)[length_] = static_cast<uint16_t>(c); break;
        default: static_cast<uint32_t*>(units_)[length_] = static_cast<uint32_t>(c); break;
    }
    ++length_;
    return true;
}

char32_t TextBuilder::UnitAt(size_t i) const {
    switch (UnitSize(kind_)) {
        case 1: return static_cast<const uint8_t*>(units_)[i];
        case 2: return static_cast<const uint16_t*>(units_)[i];
        default: return static_cast<const uint32_t*>(units_)[i];
    }
}

// Gives up on text and returns to bytes. Stored characters came from valid sequences, so encoding
// them again restores the input; pending and rest then add what was never stored, in input order.
// It returns 0 because malformed input is not an error to Write's caller.
int TextBuilder::KeepRaw(std::string_view pending, std::string_view rest) {
    raw_ = true;
    for (size_t i = 0; i < length_; ++i) {
        const char32_t c = UnitAt(i);
        if (c < 0x80) {
            rawBytes_.push_back(static_cast<char>(c));
        } else {
            rawBytes_ += formats::EncodeUtf8(c);
        }
    }
    rawBytes_.append(pending);
    rawBytes_.append(rest);
    carried_ = 0;
    return 0;
}

int TextBuilder::Write(std::string_view bytes) {
    if (raw_) {
        rawBytes_.append(bytes);
        return 0;
    }
    if (carried_ > 0) {
        // carry_[0] is known to be a valid lead byte, as only such sequences are carried. With E2
        // 82 held and AC arriving, length is 3, take is 1, and the character U+20AC is complete.
        const size_t length = SequenceLength(static_cast<unsigned char>(carry_[0]));
        const size_t take = std::min(length - carried_, bytes.size());
        std::memcpy(carry_ + carried_, bytes.data(), take);
        carried_ += take;
        bytes.remove_prefix(take);
        // A very short chunk may still not finish the sequence, so it stays held for another
        // Write.
        if (carried_ < length) return 0;
        const std::string_view sequence(carry_, length);
        const formats::Utf8Char c = formats::FirstUtf8(sequence);
        // The bytes taken into carry_ were already removed from the chunk, so passing both parts
        // keeps each byte exactly once.
        if (!c.valid || c.length != length) return KeepRaw(sequence, bytes);
        carried_ = 0;
        if (!Put(c.codePoint)) return ENOMEM;
    }
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        const size_t ascii = AsciiPrefix(data + i, size - i);
        if (ascii > 0) {
            if (!Reserve(ascii)) return ENOMEM;
            PutAscii(data + i, ascii);
            i += ascii;
            if (i == size) break;
        }
        const size_t length = SequenceLength(static_cast<unsigned char>(data[i]));
        // Earlier parts of this chunk are already stored as characters, so only the bytes from i
        // on are handed over.
        if (length == 0) return KeepRaw({}, bytes.substr(i));
        // Too few bytes are left to judge the sequence, so they are held unchecked until the rest
        // arrives or End is called.
        if (size - i < length) {
            carried_ = size - i;
            std::memcpy(carry_, data + i, carried_);
            return 0;
        }
        const formats::Utf8Char c = formats::FirstUtf8(bytes.substr(i, length));
        if (!c.valid || c.length != length) return KeepRaw({}, bytes.substr(i));
        if (!Put(c.codePoint)) return ENOMEM;
        i += length;
    }
    return 0;
}

// Text that stops inside a sequence is not valid UTF-8, so the whole result becomes raw bytes,
// with the held ones last.
void TextBuilder::End() {
    if (!raw_ && carried_ > 0) KeepRaw(std::string_view(carry_, carried_), {});
}

}  // namespace fft::python
