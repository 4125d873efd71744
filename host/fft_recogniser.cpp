#include "host/fft_recogniser.h"

#include <array>
#include <cstdio>
#include <optional>

namespace fft::host {
namespace {

// The single-byte controls below 0x40 that the read loop acts on: tab,
// required new line, superscript, the two line ends, carriage return, the
// backspaces, 0x23 (read and ignored), subscript, indent tab and page end.
// 0x2B opens a control sequence and is handled apart.
constexpr bool IsControl(uint8_t b) {
    switch (b) {
        case 0x05:
        case 0x06:
        case 0x09:
        case 0x0C:
        case 0x0D:
        case 0x15:
        case 0x16:
        case 0x1A:
        case 0x23:
        case 0x36:
        case 0x38:
        case 0x39:
        case 0x3A: return true;
        default: return false;
    }
}

constexpr uint8_t kSequenceStart = 0x2B;

// What each byte value is outside a control sequence; looked up rather than
// tested, since every input goes through here.
enum ByteClass : uint8_t { kFft, kOther, kSequence };
constexpr std::array<uint8_t, 256> kByteClass = [] {
    std::array<uint8_t, 256> classes{};
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        classes[b] = byte == kSequenceStart            ? kSequence
                     : byte >= 0x40 || IsControl(byte) ? kFft
                                                       : kOther;
    }
    return classes;
}();

// The character set sequence: class 0xD1, function 0x01, and two
// big-endian words, a graphic character set number and the code page
// number; its length byte is at least 6 to hold them.
constexpr uint8_t kCharSetClass = 0xD1;
constexpr uint8_t kCharSetFunction = 0x01;
constexpr uint8_t kCharSetLength = 0x06;

// What a walk over the sample finds.
struct Walked {
    size_t other = 0;  // the bytes that are neither text nor controls
    std::optional<uint16_t> namedCodePage;
};

// Walks sample as the read loop does. A control sequence is 0x2B, a class
// byte and a length byte L that counts itself, the function byte and the
// parameters, so it spans L + 2 bytes; all of them count as controls,
// whatever their values (parameters are binary). A length below 2 makes
// the read loop skip the next 64 KiB or so; no document holds one, and
// taking it at its word would let one chance 0x2B hide the rest of a
// binary file, so its 0x2B counts as an other byte. The first character
// set sequence whose words lie whole in the sample names the code page.
Walked Walk(std::span<const uint8_t> sample) {
    Walked walked;
    size_t i = 0;
    while (i < sample.size()) {
        const uint8_t byteClass = kByteClass[sample[i]];
        if (byteClass == kFft) {
            ++i;
            continue;
        }
        if (byteClass == kSequence) {
            // A header cut off by the end of the sample is taken as whole.
            if (i + 2 >= sample.size()) break;
            const uint8_t length = sample[i + 2];
            if (length >= 2) {
                if (!walked.namedCodePage && length >= kCharSetLength &&
                    sample[i + 1] == kCharSetClass && i + 7 < sample.size() &&
                    sample[i + 3] == kCharSetFunction) {
                    walked.namedCodePage =
                        static_cast<uint16_t>(sample[i + 6] << 8 | sample[i + 7]);
                }
                i += size_t{length} + 2;
                continue;
            }
        }
        ++walked.other;
        ++i;
    }
    return walked;
}

// Printable ASCII, tab, line feed, form feed and carriage return. '@' is
// left out: it is the EBCDIC space 0x40, which fills the blank parts of
// many documents and must not make them read as ASCII.
constexpr bool IsAsciiText(uint8_t b) {
    return (b >= 0x20 && b <= 0x7E && b != 0x40) || b == 0x09 || b == 0x0A || b == 0x0C ||
           b == 0x0D;
}

// Whether the bytes are valid UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF). cutShort: the sample stops inside the input, so a character
// cut off at its end is not a fault. multibyte counts the characters of
// more than one byte.
bool IsUtf8(std::span<const uint8_t> s, bool cutShort, size_t& multibyte) {
    multibyte = 0;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t lead = s[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        uint8_t low = 0x80;  // the range of the second byte
        uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // shortest form
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // shortest form
            if (lead == 0xF4) high = 0x8F;  // at most U+10FFFF
        } else {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            if (i + k >= s.size()) return cutShort;
            const uint8_t b = s[i + k];
            if (k == 1 ? (b < low || b > high) : (b < 0x80 || b > 0xBF)) return false;
        }
        ++multibyte;
        i += length;
    }
    return true;
}

// Text with some stray bytes still reads as text: a transfer in text mode
// also translates the control sequences and their binary parameters, which
// a document of many font and attribute changes has plenty of (7% of the
// bytes of a generated letter). Nine of every ten bytes must be text. Stops
// at the first byte too many, so FFT, which fails at once, costs little.
template <typename IsText>
bool MostlyText(std::span<const uint8_t> sample, IsText isText) {
    const size_t allowed = sample.size() / 10;
    size_t others = 0;
    for (const uint8_t b : sample) {
        if (!isText(b) && ++others > allowed) return false;
    }
    return true;
}

TextKind KindOf(std::span<const uint8_t> sample, bool cutShort) {
    if (sample.empty()) return TextKind::Other;
    // EBCDIC text is not UTF-8 beyond a few bytes: an upper-case letter
    // 0xC1 is no lead byte, and a lower-case letter after a blank is a
    // continuation byte without one.
    size_t multibyte = 0;
    if (IsUtf8(sample, cutShort, multibyte) && multibyte != 0 &&
        // '@' is text in UTF-8 as in ASCII: here the characters beyond
        // ASCII already tell it from EBCDIC.
        MostlyText(sample, [](uint8_t b) { return IsAsciiText(b) || b == 0x40 || b >= 0x80; })) {
        return TextKind::Utf8;
    }
    if (MostlyText(sample, IsAsciiText)) return TextKind::Ascii;
    return TextKind::Other;
}

// The share as a percentage for a message: whole numbers from 10 on, one
// decimal below, so a share just above the limit does not read as 5%.
std::string Percent(double share) {
    const double percent = share * 100;
    char text[16];
    if (percent == 0) {
        std::snprintf(text, sizeof text, "0%%");
    } else if (percent >= 9.95) {
        std::snprintf(text, sizeof text, "%.0f%%", percent);
    } else {
        std::snprintf(text, sizeof text, "%.1f%%", percent);
    }
    return text;
}

}  // namespace

Recognition RecogniseFft(std::span<const uint8_t> data) {
    const bool cutShort = data.size() > kRecognitionSample;
    const std::span<const uint8_t> sample = data.first(cutShort ? kRecognitionSample : data.size());
    Recognition r;
    r.sampled = sample.size();
    if (sample.empty()) return r;
    const Walked walked = Walk(sample);
    r.otherShare = static_cast<double>(walked.other) / static_cast<double>(r.sampled);
    r.namedCodePage = walked.namedCodePage;
    r.kind = KindOf(sample, cutShort);
    r.looksLikeFft = r.kind == TextKind::Other && r.otherShare <= kMaxOtherShare;
    return r;
}

std::string_view TextKindName(TextKind kind) {
    switch (kind) {
        case TextKind::Ascii: return "ascii";
        case TextKind::Utf8: return "utf8";
        case TextKind::Other: break;
    }
    return "other";
}

std::string RefusalLine(std::string_view name, const Recognition& r, std::string_view forceFlag) {
    const std::string part = r.sampled >= kRecognitionSample ? std::string("its first 64 KiB are")
                             : r.sampled == 1                ? std::string("its one byte is")
                                              : "its " + std::to_string(r.sampled) + " bytes are";
    std::string line = "'" + std::string(name) + "' does not look like Final-Form Text";
    const bool text = r.kind != TextKind::Other;
    if (text) line += r.kind == TextKind::Ascii ? " but like ASCII text" : " but like UTF-8 text";
    line += " (" + Percent(r.otherShare) + " of " + part + " neither EBCDIC text nor FFT controls)";
    if (text) line += ": was it transferred from the host in text mode instead of binary?";
    line += text ? " " : "; ";
    line += forceFlag;
    line += " converts it anyway";
    return line;
}

}  // namespace fft::host
