/*
 * Turns the arguments and results of single calls into text, one line each and without a newline
 * at the end. The functions share no state, so they can be called in any order. Each fills a fixed
 * pattern through Format, and OpenResult then appends the type name byte by byte.
 */
#include "events/event_format.h"

#include <cstdio>
#include <cstring>

namespace fft::events {
namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
    // snprintf cuts off whatever exceeds 127 characters, so only text of bounded length, such as
    // numbers, should go through here.
    char line[128];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

// Reads the word as two's complement: 0xFFFFFFFF gives -1, widened to match %lld in Property.
long long Signed(uint32_t word) { return static_cast<int32_t>(word); }

}  // namespace

std::string Char(uint32_t ch) { return Format("char 0x%02X", ch); }
std::string Special(uint32_t code) { return Format("special %u", code); }
std::string FontHeight(uint32_t height) { return Format("fontheight %u", height); }
std::string TabStop(const TabStopRecord& stop) {
    return Format("tabstop %d 0x%02X 0x%02X %d", stop.kind, static_cast<unsigned>(stop.alignChar),
                  static_cast<unsigned>(stop.leaderChar), stop.position);
}
std::string Break(uint32_t kind, uint32_t zero, int32_t answer) {
    return Format("break %u %u -> %d", kind, zero, answer);
}
std::string Section(uint32_t a, uint32_t b, uint32_t c) {
    return Format("section %u %u %u", a, b, c);
}
std::string Failure(uint32_t code) { return Format("failure %u", code); }
std::string FontId(uint32_t id) { return Format("fontid %u", id); }
std::string LineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) {
    return Format("lineheight %u %d %u %u", three, height, zero1, zero2);
}
std::string CharSet(uint32_t charSet) { return Format("charset 0x%08X", charSet); }
std::string Property(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    return Format("property %u %lld %lld %lld", code, Signed(x), Signed(y), Signed(z));
}
std::string UserSuffix(uint32_t user1, uint32_t user2) {
    return Format(" user 0x%08X 0x%08X", user1, user2);
}

std::string UserHeader(uint32_t user1, uint32_t user2) {
    return Format("user 0x%08X 0x%08X", user1, user2);
}
std::string OpenResult(int32_t result, const FileTypeInfo& info) {
    std::string line =
        Format("open -> %d type %u charset 0x%08X name \"", result, info.typeId, info.charSet);
    // The size is tested before the byte, so a name that fills the array without a zero byte is
    // not read past its end.
    for (size_t i = 0; i < sizeof info.typeName && info.typeName[i] != '\0'; ++i) {
        // Without the unsigned step, a byte such as 0xE9 could be negative where char is signed
        // and print as \xFFFFFFE9.
        const auto byte = static_cast<unsigned char>(info.typeName[i]);
        // Escaping the quote and the backslash keeps the closing quote unambiguous: a quote in the
        // name becomes \x22.
        if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
            line += Format("\\x%02X", static_cast<unsigned>(byte));
        } else {
            line += static_cast<char>(byte);
        }
    }
    line += '"';
    return line;
}
std::string SectionResult(int32_t result) { return Format("section -> %d", result); }
std::string ReadResult(int32_t result) { return Format("read -> %d", result); }

}  // namespace fft::events
