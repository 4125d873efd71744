// The codes fftfilter.h names are the ones the module passes: each case is
// a document that makes the module report them, and the calls expected are
// written with the header's names only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "document.h"
#include "fftut.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;

struct CodesCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<Event> calls;  // of the routines these name, in order
    bool lineEnds = false;     // with host option FFT_OPTION_LINE_ENDS on
};

void PrintTo(const CodesCase& c, std::ostream* os) { *os << c.name; }

Event Special(uint32_t code) { return {Routine::Special, code}; }
Event Attribute(uint32_t attribute, uint32_t on) {
    return {Routine::Property, FFT_PROP_ATTRIBUTE, attribute, on};
}
Event Property(uint32_t code, uint32_t x = 0, uint32_t z = 0) {
    return {Routine::Property, code, x, 0, z};
}
Event Stop(int32_t kind, int32_t alignChar, int32_t position) {
    return {Routine::TabStop, static_cast<uint32_t>(kind), static_cast<uint32_t>(alignChar),
            FFT_TAB_LEADER_SPACE, static_cast<uint32_t>(position)};
}

// The routine's name, the first word of its event line.
std::string RoutineOf(const std::string& line) { return line.substr(0, line.find(' ')); }

class HeaderCodes : public ::testing::TestWithParam<CodesCase> {};

// The calls after the open preamble, of the routines the case names.
TEST_P(HeaderCodes, AreTheModulesCalls) {
    const CodesCase& c = GetParam();
    const uint32_t on = 1;
    if (c.lineEnds) UTSetGlobalOption(FFT_OPTION_LINE_ENDS, &on, sizeof on);
    Document doc(c.bytes);
    if (c.lineEnds) UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0);
    EXPECT_EQ(doc.Read(), -1);

    std::set<std::string> routines;
    std::vector<std::string> want;
    for (const Event& e : c.calls) {
        want.push_back(EventLine(e));
        routines.insert(RoutineOf(want.back()));
    }
    std::vector<std::string> got;
    for (size_t i = OpenPreamble().size(); i < doc.recorder.events.size(); ++i) {
        const std::string& line = doc.recorder.events[i];
        if (routines.count(RoutineOf(line)) != 0) got.push_back(line);
    }
    EXPECT_THAT(got, ElementsAreArray(want));
}

INSTANTIATE_TEST_SUITE_P(
    Names, HeaderCodes,
    ::testing::Values(
        CodesCase{"SpecialCharacters",
                  Bytes({0xC1, 0x05, 0xC2, 0xCA, 0x3A, 0x41, 0x60, 0x2B, 0xD4, 0x02, 0x47, 0x2B,
                         0xD9, 0x02, 0x88, 0x2B, 0xD9, 0x02, 0x89}),
                  {Special(FFT_SPECIAL_TAB), Special(FFT_SPECIAL_SYLLABLE_HYPHEN),
                   Special(FFT_SPECIAL_PAGE_END), Special(FFT_SPECIAL_REQUIRED_SPACE),
                   Special(FFT_SPECIAL_REQUIRED_HYPHEN), Special(FFT_SPECIAL_SYMBOL_D447),
                   Special(FFT_SPECIAL_SYMBOL_D988), Special(FFT_SPECIAL_SYMBOL_D989)}},
        CodesCase{"LineEnd", Bytes({0xC1, 0x15, 0xC2}), {Special(FFT_SPECIAL_LINE_END)}, true},
        CodesCase{
            "CharacterSets",
            Bytes({0xC1, 0x41}),
            {{Routine::CharSet, FFT_SPECIAL_CHARSET}, {Routine::CharSet, FFT_DOCUMENT_CHARSET}}},
        CodesCase{
            "Attributes",
            Bytes({0x2B, 0xD1, 0x02, 0x8A, 0x2B, 0xD1, 0x02, 0x8E, 0x2B, 0xD4, 0x04,
                   0x0A, 0x00, 0x00, 0x2B, 0xD4, 0x02, 0x0E, 0x2B, 0xD4, 0x02, 0x72,
                   0x2B, 0xD4, 0x02, 0x76, 0xC1, 0x09, 0xC2, 0x15, 0x38, 0xC3, 0x15}),
            {Attribute(FFT_ATTR_BOLD, FFT_ATTR_ON), Attribute(FFT_ATTR_BOLD, FFT_ATTR_OFF),
             Attribute(FFT_ATTR_UNDERLINE, FFT_ATTR_ON),
             Attribute(FFT_ATTR_UNDERLINE, FFT_ATTR_OFF), Attribute(FFT_ATTR_STRIKE, FFT_ATTR_ON),
             Attribute(FFT_ATTR_STRIKE, FFT_ATTR_OFF), Attribute(FFT_ATTR_SUPERSCRIPT, FFT_ATTR_ON),
             Attribute(FFT_ATTR_SUPERSCRIPT, FFT_ATTR_OFF),
             Attribute(FFT_ATTR_SUBSCRIPT, FFT_ATTR_ON),
             Attribute(FFT_ATTR_SUBSCRIPT, FFT_ATTR_OFF)}},
        CodesCase{
            "Alignments",
            Bytes({0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64, 0xC1, 0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64}),
            {Property(FFT_PROP_ALIGNMENT, FFT_ALIGN_JUSTIFIED),
             Property(FFT_PROP_ALIGNMENT, FFT_ALIGN_LEFT)}},
        // Entry types 0, 4, 3, 1, 2 and 5, at positions one unit past the twips
        // the module reports for them in the document's units.
        CodesCase{"TabStopKinds",
                  Bytes({0x2B, 0xD2, 0x15, 0x01, 0x01, 0x00, 0x00, 0x11, 0x04, 0x00, 0x21, 0x03,
                         0x00, 0x31, 0x01, 0x00, 0x41, 0x02, 0x00, 0x51, 0x05, 0x00, 0x61}),
                  {Property(FFT_PROP_TABS_BEGIN), Stop(FFT_TAB_LEFT, 0, 0x10),
                   Stop(FFT_TAB_RIGHT, 0, 0x20), Stop(FFT_TAB_CENTRE, 0, 0x30),
                   Stop(FFT_TAB_DECIMAL, '.', 0x40), Stop(FFT_TAB_DECIMAL, ',', 0x50),
                   Stop(FFT_TAB_DECIMAL, ':', 0x60), Property(FFT_PROP_TABS_END)}},
        // A stop at column 8 (1152 twips), then an indent tab at the start of a
        // line.
        CodesCase{"Indents",
                  Bytes({0x2B, 0xD2, 0x06, 0x01, 0x01, 0x00, 0x04, 0x81, 0x39, 0xC1}),
                  {Property(FFT_PROP_TABS_BEGIN), Property(FFT_PROP_TABS_END),
                   Property(FFT_PROP_INDENTS, 1152, 1152)}},
        CodesCase{"BreakKinds",
                  Bytes({0xC1, 0x0D, 0xC2}),
                  {{Routine::Break, FFT_BREAK_PARAGRAPH}, {Routine::Break, FFT_BREAK_DOCUMENT}}}),
    [](const ::testing::TestParamInfo<CodesCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::test
