// Telling Final-Form Text from other files before converting them.
//
// Final-Form Text is EBCDIC: outside its 0x2B control sequences nearly
// every byte is text (0x40 to 0xFF) or one of the single-byte controls the
// module's read loop acts on. RecogniseFft looks at the first 64 KiB of a
// file, steps over each control sequence by its length byte as the read
// loop does, and measures the share of the bytes that are neither. Real
// documents show none or almost none; ASCII and UTF-8 text, images,
// archives, executables and random bytes show a tenth or more. Text in
// ASCII or UTF-8 is refused even where its share stays low (text without
// blanks or line breaks, or CJK UTF-8, whose bytes are all 0x80 or above):
// it is what a transfer from the host in text mode makes of a document.
// The same walk finds the code page the document names, if it names one:
// the first character set sequence (class 0xD1, function 0x01) long
// enough to hold its two words, a graphic character set number and a code
// page number. The module reads and discards them.
//
// The function is pure, so every front end (the converter and the Python
// package) gives the same answer for the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fft::host {

// The bytes looked at: the start of the input, at most this many.
inline constexpr size_t kRecognitionSample = size_t{64} * 1024;

// Above this share of other bytes the input is not taken for FFT. Real
// documents measure 0; the least of the files that must be refused
// (compressed data, random bytes, Cyrillic UTF-8) measure about 0.10 to
// 0.13, the share random bytes reach once their chance control sequences
// are stepped over.
inline constexpr double kMaxOtherShare = 0.05;

// What the sample reads as when taken for text in an ASCII-based encoding.
enum class TextKind {
    Other,  // neither of the below (FFT itself, binary data), or empty
    Ascii,  // nearly all printable ASCII, tabs and line breaks
    Utf8,   // valid UTF-8 with at least one character beyond ASCII
};

struct Recognition {
    bool looksLikeFft = true;
    double otherShare = 0;  // 0..1: bytes neither EBCDIC text nor FFT controls
    TextKind kind = TextKind::Other;
    size_t sampled = 0;  // the bytes looked at
    // The code page number of the first character set sequence whose words
    // lie in the sample; none when there is no such sequence.
    std::optional<uint16_t> namedCodePage;
};

// Looks at the first kRecognitionSample bytes of data (all of it when
// shorter). An empty input is FFT: it is a valid empty document.
Recognition RecogniseFft(std::span<const uint8_t> data);

// "ascii", "utf8" or "other".
std::string_view TextKindName(TextKind kind);

// The one line that refuses the input name, for a recognition whose
// looksLikeFft is false, without the front end's own prefix; forceFlag is
// how that front end's users force the conversion (an option, a keyword
// argument), "--force" unless told.
std::string RefusalLine(std::string_view name, const Recognition& recognition,
                        std::string_view forceFlag = "--force");

}  // namespace fft::host
