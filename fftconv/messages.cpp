#include "fftconv/messages.h"

#include <locale.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wctype.h>

#include <cstdio>
#include <cstdlib>

#include "formats/encoding/utf8.h"

namespace fft::fftconv {
namespace {

// Whether a character beyond ASCII prints, as a UTF-8 terminal would show
// it. The C.UTF-8 locale's tables answer whatever locale the process runs
// in; where that locale is missing, the C1 controls and the line and
// paragraph separators are taken for the ones that do not print.
bool Prints(char32_t c) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) return iswprint_l(static_cast<wint_t>(c), utf8) != 0;
    return !(c >= 0x80 && c <= 0x9F) && c != 0x2028 && c != 0x2029;
}

void AppendOctal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

void WriteAll(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

std::string EscapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80) {
            const formats::Utf8Char c = formats::FirstUtf8(text.substr(i));
            if (c.valid && Prints(c.codePoint)) {
                out.append(text.substr(i, c.length));
            } else {
                for (size_t k = 0; k < c.length; ++k) {
                    AppendOctal(out, static_cast<unsigned char>(text[i + k]));
                }
            }
            i += c.length;
            continue;
        }
        ++i;
        switch (byte) {
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\v': out += "\\v"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            case '\0':
                // "\0", or "\000" when a digit follows, so the two never
                // read as one octal escape.
                out += i < text.size() && text[i] >= '0' && text[i] <= '9' ? "\\000" : "\\0";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    AppendOctal(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
    }
    return out;
}

void PrintMessage(std::string_view line) { WriteAll("fftconv: " + EscapeForTerminal(line) + "\n"); }

void PrintUsageError(std::string_view reason) {
    WriteAll("fftconv: " + EscapeForTerminal(reason) + "\nRun 'fftconv --help' for the options.\n");
}

void ShowProgress(std::string_view line) { WriteAll("\r" + std::string(line) + "\033[K"); }

void ClearProgress() { WriteAll("\r\033[K"); }

size_t TerminalWidth() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr) {
        char* end = nullptr;
        const unsigned long width = std::strtoul(columns, &end, 10);
        if (end != columns && *end == '\0' && width > 0 && width <= 100000) return width;
    }
    return 80;
}

}  // namespace fft::fftconv
