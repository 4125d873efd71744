// Message lines: whatever a name holds, it shows on one line, escaped the
// way ls shows names.
#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fftconv/messages.h"

namespace fft::fftconvtest {
namespace {

struct EscapeCase {
    const char* name;
    // A std::string rather than a C string, so that a case can hold NUL bytes; a plain literal
    // would end at the first one.
    std::string text;
    std::string shown;
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name when a
// test fails, instead of dumping the struct's bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class Escape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(Escape, ShowsTheTextOnOneLine) {
    EXPECT_EQ(fftconv::EscapeForTerminal(GetParam().text), GetParam().shown);
}

// Some literals are split where the next character would otherwise join the escape before it: b is
// a hex digit after \x82, and 7 an octal digit after \0. The explicit length 5 keeps both NULs of
// a, NUL, b, NUL, 7. The first NUL can be shown as \0 because b follows, but the second needs all
// three digits, \000, or the 7 would read as part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Escape,
    ::testing::Values(EscapeCase{"PlainWordsAndQuotesStay", "cannot open 'a b.fft': x?*#~\"",
                                 "cannot open 'a b.fft': x?*#~\""},
                      EscapeCase{"NamedControls", "a\nb\tc\rd\ae\bf\fg\vh",
                                 "a\\nb\\tc\\rd\\ae\\bf\\fg\\vh"},
                      EscapeCase{"Backslash", "a\\n", "a\\\\n"},
                      EscapeCase{"OtherControlsInOctal", "\x01\x1B[31m\x7F", "\\001\\033[31m\\177"},
                      EscapeCase{"NulAloneAndBeforeADigit",
                                 std::string("a\0b\0"
                                             "7",
                                             5),
                                 "a\\0b\\0007"},
                      EscapeCase{"ValidUtf8Stays", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                 "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      EscapeCase{"EachByteThatIsNotUtf8",
                                 "a\xFF\xE2\x82"
                                 "b\xC0\xAF",
                                 "a\\377\\342\\202b\\300\\257"},
                      EscapeCase{"CutShortAtTheEnd", "x\xF0\x9F\x98", "x\\360\\237\\230"},
                      EscapeCase{"C1ControlsAndLineSeparator",
                                 "a\xC2\x85"
                                 "b\xE2\x80\xA8",
                                 "a\\302\\205b\\342\\200\\250"}),
    [](const auto& param) { return std::string(param.param.name); });

// The same names as files, listed by ls itself in a UTF-8 locale. Names
// with spaces are left out: ls escapes those too, where a message keeps
// its words apart.
TEST(EscapeAsLs, MatchesLsQuotingStyleEscape) {
    // Only probes whether the locale exists; ls gets it through LC_ALL below, and this process's
    // own locale stays unchanged.
    const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) GTEST_SKIP() << "no C.UTF-8 locale for ls";
    ::freelocale(utf8);
    char pattern[] = "/tmp/fft-escape-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // A name added here must hold no slash and not start with a dot, which ls hides without -a.
    // The invalid sequences include a surrogate (ED A0 80), an overlong slash (C0 AF) and a code
    // point past U+10FFFF (F4 90 80 80).
    const std::vector<std::string> names = {
        "a\nb",
        "tab\tx",
        "back\\slash",
        "bell\a",
        "cr\r",
        "esc\x1B[0m",
        "del\x7F",
        "bad\xFFx",
        "cut\xE2\x82",
        "cut\xE2\x82z",
        "sur\xED\xA0\x80",
        "over\xC0\xAF",
        "past\xF4\x90\x80\x80",
        "caf\xC3\xA9",
        "c1\xC2\x85",
        "ls\xE2\x80\xA8",
        "bom\xEF\xBB\xBF",
        "nonchar\xEF\xBF\xBE",
        "q'uote\"x",
        "wild?*[x]#~",
    };
    for (const std::string& name : names) std::ofstream(dir + "/" + name).put('x');

    // A newline within a name is listed as \n, so with -1 each output line is one name.
    const std::string command =
        "cd '" + dir + "' && LC_ALL=C.UTF-8 ls -1 --quoting-style=escape 2>/dev/null";
    std::FILE* ls = ::popen(command.c_str(), "r");
    ASSERT_NE(ls, nullptr);
    std::string listed;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, ls)) > 0;) listed.append(buffer, n);
    const int status = ::pclose(ls);
    // The folder goes before the skip below can leave the test.
    std::filesystem::remove_all(dir);
    if (status != 0 || listed.empty()) GTEST_SKIP() << "no ls with --quoting-style=escape";

    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = listed.find('\n', start)) != listed.npos; start = end + 1) {
        lines.push_back(listed.substr(start, end - start));
    }
    std::vector<std::string> expected;
    for (const std::string& name : names) expected.push_back(fftconv::EscapeForTerminal(name));
    // ls orders names by its locale's rules, so both lists are sorted to compare their contents
    // alone.
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace fft::fftconvtest
