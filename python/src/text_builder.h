// A UTF-8 output decoded as it is written, straight into the units of the
// text it makes: one byte a character while every character fits in one,
// widened to two or four bytes when the first character that needs them
// arrives (as a Python str stores its text). The result is thus held once,
// in its final form, and never decoded from a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/output/byte_sink.h"

namespace fft::python {

// How a text's units are stored, as a Python str records it: ASCII and
// Latin-1 one byte each (told apart because a str says which it holds), the
// rest of the Basic Multilingual Plane two, any code point four.
enum class TextKind : uint8_t { Ascii, Latin1, Ucs2, Ucs4 };
size_t UnitSize(TextKind kind);
char32_t WidestOf(TextKind kind);

// The memory the units are written into, which its owner may move.
class UnitStore {
   public:
    virtual ~UnitStore() = default;
    // Room for capacity units of kind (never narrower than before), the
    // first kept units carried over (widened to kind); returns where the
    // units now are, or null when no memory was found (the old room stays).
    virtual void* Resize(size_t capacity, TextKind kind, size_t kept) = 0;
};

class TextBuilder final : public formats::ByteSink {
   public:
    // expected: the units worth asking room for at once (0: unknown).
    TextBuilder(UnitStore& store, size_t expected);

    int Write(std::string_view bytes) override;  // ENOMEM when out of memory
    // Settles the output once it is over: a sequence it leaves unfinished
    // makes it invalid.
    void End();

    // Whether the output was valid UTF-8 throughout. The text is then the
    // store's first length() units, of kind(); else raw() is the output as
    // it was written, byte for byte.
    bool valid() const { return !raw_; }
    size_t length() const { return length_; }
    TextKind kind() const { return kind_; }
    const std::string& raw() const { return rawBytes_; }

   private:
    bool Reserve(size_t more);
    bool Put(char32_t c);
    void PutAscii(const char* ascii, size_t count);
    // Gives up on decoding: the units so far back into UTF-8, then pending
    // and rest as they are.
    int KeepRaw(std::string_view pending, std::string_view rest);
    char32_t UnitAt(size_t i) const;

    UnitStore& store_;
    size_t expected_;
    void* units_ = nullptr;
    size_t capacity_ = 0;
    size_t length_ = 0;
    TextKind kind_ = TextKind::Ascii;
    // The start of a sequence that the bytes so far have not finished.
    char carry_[4] = {};
    size_t carried_ = 0;
    bool raw_ = false;
    std::string rawBytes_;
};

}  // namespace fft::python
