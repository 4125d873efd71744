// Plain UTF-8 text, without a byte-order mark:
//   SOEmitChar(c)     the byte decoded with the code page (see codepage.h)
//   special 1         a tab            special 4   a form feed
//   special 6         U+00A0           special 7   U+2011
//   specials 3, 8, 9, 10 and any other   nothing
//   break 1           a newline
//   break 2           a newline, unless the output is empty or already ends
//                     in one
// Every other call writes nothing.
#pragma once

#include "document_writer.h"

namespace fft::host {

// The UTF-8 text of special character code in text output; empty when it
// writes nothing. Shared with the formats that embed the text.
std::string_view SpecialText(uint32_t code);

// Builds the text of a document as the rules above say, handing each piece
// to a writer; the formats that carry the text (text, json) share it.
class TextBuilder {
   public:
    explicit TextBuilder(const CodePage& codePage) : codePage_(codePage) {}
    // Each returns the UTF-8 to append, possibly empty.
    std::string_view Char(uint32_t ch) const {
        return ch <= 0xFF ? codePage_.Decode(static_cast<uint8_t>(ch)) : std::string_view();
    }
    static std::string_view Special(uint32_t code) { return SpecialText(code); }
    std::string_view Break(uint32_t kind);
    // Records that text was appended, for the final-newline rule.
    void Appended(std::string_view text) {
        if (!text.empty()) endsInNewline_ = text.back() == '\n', empty_ = false;
    }

   private:
    const CodePage& codePage_;
    bool empty_ = true;
    bool endsInNewline_ = false;
};

class TextWriter : public DocumentWriter {
   public:
    TextWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options), out_(out), text_(*options.codePage) {}

    void EmitChar(uint32_t ch) override { Put(text_.Char(ch)); }
    void EmitSpecial(uint32_t code) override { Put(TextBuilder::Special(code)); }
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;

   private:
    void Put(std::string_view text) {
        out_.Write(text);
        text_.Appended(text);
    }
    OutputStream& out_;
    TextBuilder text_;
};

}  // namespace fft::host
