// The handled control sequences: what each reads, reports and leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buffer_option.h"
#include "document.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;

// One row of the table test: a raw document and what the host is told while it is read. A sequence
// is laid out as 0x2B, a second byte, a length, a type and the parameters. The length counts
// itself and the type, so length 7 announces 5 parameter bytes and the whole sequence takes 7 + 2
// = 9. Some rows give a length that differs from what the handler takes.
struct SequenceCase {
    // Becomes part of the gtest name through the lambda at the end of the table, so it must be
    // unique and hold only letters and digits.
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> body;  // events after the open preamble, stamped
};

class SequenceCases : public ::testing::TestWithParam<SequenceCase> {};

// Each event carries the stream position at the time of the call (" @N"),
// which shows how many parameter bytes a handler had taken by then.
TEST_P(SequenceCases, Read) {
    const SequenceCase& c = GetParam();
    Document doc(c.bytes);
    doc.recorder.positionOf = doc.stream;
    EXPECT_EQ(doc.Read(), -1);
    // Cuts the opening announcements and the closing break off by count, not by content, which
    // leaves what the document's own bytes caused. The read must have produced at least one event
    // more than the preamble, or the two iterators would cross.
    const std::vector<std::string> events(doc.recorder.events.begin() + OpenPreamble().size(),
                                          doc.recorder.events.end() - 1);
    // Order, number and text must all match, so an event too many fails as well. That is how the
    // alignment row proves its point: four sequences, but reports only @6 and @18, where the value
    // differs from the one in force.
    EXPECT_THAT(events, ElementsAreArray(c.body));
}

// The stamps tell reading before reporting from reading after it: the font is reported @9 with its
// five parameters taken, attribute 2 @4 before its three are skipped. Some handlers take a fixed
// number of bytes whatever the length says: 0x15 with length 2 still takes 0x01 0x0E, giving 270,
// and text resumes @7. A factor multiplies the spacing in force and halves it, rounding down: 241
// * 3 / 2 = 361. A blank 0x40 is held back until something flushes it, so it carries the later
// position.
INSTANTIATE_TEST_SUITE_P(
    Handlers, SequenceCases,
    ::testing::Values(
        SequenceCase{"CharSetReadsTwoWords",
                     Bytes({0x2B, 0xD1, 0x06, 0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}),
                     {"charset 0x40250100 @8", "char 0xC5 @9"}},
        SequenceCase{"FontReadsFiveBytesBeforeReporting",
                     Bytes({0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00, 0xC1}),
                     {"fontid 1 @9", "fontheight 20 @9", "char 0xC1 @10"}},
        SequenceCase{"FontSurplusIsReadAsText",
                     Bytes({0x2B, 0xD1, 0x09, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00, 0xC1, 0xC2}),
                     {"fontid 1 @9", "fontheight 20 @9", "char 0xC1 @10", "char 0xC2 @11"}},
        SequenceCase{"VerticalBarLeavesBlanksPending",
                     Bytes({0x40, 0x2B, 0xD1, 0x02, 0x15, 0xC1}),
                     {"char 0x7C @5", "char 0x40 @6", "char 0xC1 @6"}},
        SequenceCase{"TwoIgnoredWords",
                     Bytes({0x2B, 0xD1, 0x02, 0x75, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}),
                     {"char 0xC5 @9"}},
        SequenceCase{"Attribute2OnSkipsItsParametersAfterReporting",
                     Bytes({0x2B, 0xD1, 0x05, 0x8A, 0x01, 0x02, 0x03, 0xC1}),
                     {"property 8 2 1 0 @4", "char 0xC1 @8"}},
        SequenceCase{"Attribute2OffConsumesNothing",
                     Bytes({0x2B, 0xD1, 0x03, 0x8E, 0xC1}),
                     {"property 8 2 0 0 @4", "char 0xC1 @5"}},
        SequenceCase{"AttributesAreReportedEveryTime",
                     Bytes({0x2B, 0xD1, 0x02, 0x8A, 0x2B, 0xD1, 0x02, 0x8A}),
                     {"property 8 2 1 0 @4", "property 8 2 1 0 @8"}},
        SequenceCase{"Attribute4OnReadsItsWordAfterReporting",
                     Bytes({0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00, 0xC1}),
                     {"property 8 4 1 0 @4", "char 0xC1 @7"}},
        SequenceCase{"Attribute4OnShortReadsIntoWhatFollows",
                     Bytes({0x2B, 0xD4, 0x02, 0x0A, 0xC1, 0xC2, 0xC3}),
                     {"property 8 4 1 0 @4", "char 0xC3 @7"}},
        SequenceCase{"Attribute4Off",
                     Bytes({0x2B, 0xD4, 0x03, 0x0E, 0xC1}),
                     {"property 8 4 0 0 @4", "char 0xC1 @5"}},
        SequenceCase{"Attribute12On",
                     Bytes({0x2B, 0xD4, 0x04, 0x72, 0xC1, 0xC2, 0xC3}),
                     {"property 8 12 1 0 @4", "char 0xC3 @7"}},
        SequenceCase{"Attribute12Off",
                     Bytes({0x2B, 0xD4, 0x03, 0x76, 0xC1}),
                     {"property 8 12 0 0 @4", "char 0xC1 @5"}},
        SequenceCase{"SpacingFactor",
                     Bytes({0x2B, 0xD2, 0x04, 0x15, 0x00, 0xF1, 0x2B, 0xD2, 0x03, 0x09, 0x03}),
                     {"lineheight 3 241 0 0 @6", "lineheight 3 361 0 0 @11"}},
        SequenceCase{"LineSpacing",
                     Bytes({0x2B, 0xD2, 0x04, 0x15, 0x01, 0x0E}),
                     {"lineheight 3 270 0 0 @6"}},
        SequenceCase{"LineSpacingShortReadsIntoWhatFollows",
                     Bytes({0x2B, 0xD2, 0x02, 0x15, 0x01, 0x0E, 0xC1}),
                     {"lineheight 3 270 0 0 @6", "char 0xC1 @7"}},
        SequenceCase{"LineHeightIsAnUnsignedProduct",
                     Bytes({0x2B, 0xD2, 0x04, 0x15, 0xFF, 0xFF, 0x2B, 0xD2, 0x03, 0x09, 0xFF}),
                     {"lineheight 3 65535 0 0 @6", "lineheight 3 8355712 0 0 @11"}},
        SequenceCase{"FactorPastTheEndIsTheEndMarker",
                     Bytes({0x2B, 0xD2, 0x04, 0x15, 0xFF, 0xFF, 0x2B, 0xD2, 0x03, 0x09}),
                     {"lineheight 3 65535 0 0 @6", "lineheight 3 -65535 0 0 @10"}},
        SequenceCase{
            "AlignmentOnlyOnChange",
            Bytes({0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64, 0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64,
                   0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64, 0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64}),
            {"property 12 4 0 0 @6", "property 12 1 0 0 @18"}},
        SequenceCase{"AlignmentNeedsTheKey",
                     Bytes({0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x63, 0xC1}),
                     {"char 0xC1 @7"}},
        SequenceCase{"IndentationResetWithIndents",
                     Bytes({0x39, 0x2B, 0xD2, 0x06, 0x11, 0x00, 0x10, 0x00, 0x20, 0xC1}),
                     {"property 13 720 0 720 @1", "property 13 0 0 0 @9", "char 0xC1 @10"}},
        SequenceCase{"IndentationResetWithoutIndents",
                     Bytes({0x2B, 0xD2, 0x06, 0x11, 0x00, 0x10, 0x00, 0x20, 0xC1}),
                     {"char 0xC1 @9"}},
        SequenceCase{
            "SpecialsFlushButAreNotBracketed",
            Bytes({0x40, 0x40, 0x2B, 0xD9, 0x02, 0x88, 0x2B, 0xD9, 0x03, 0x89, 0xAA, 0x2B, 0xD4,
                   0x02, 0x47}),
            {"char 0x40 @6", "char 0x40 @6", "special 9 @6", "special 10 @10", "special 8 @15"}},
        SequenceCase{"UnhandledPairsAreSkipped",
                     Bytes({0x2B, 0xD1, 0x04, 0x02, 0xC1, 0xC2, 0x2B, 0xD3, 0x05, 0x01, 0xAA, 0xBB,
                            0xCC, 0x2B, 0xDA, 0x03, 0x8A, 0xC1, 0x2B, 0xD5, 0x02, 0x47, 0xC3}),
                     {"char 0xC3 @23"}}),
    [](const ::testing::TestParamInfo<SequenceCase>& p) { return std::string(p.param.name); });

// The height is a signed 16-bit number, high byte first, divided by 6 with the fraction dropped
// towards zero; the quotient is then reported as an unsigned 16-bit value.
TEST(Sequences, FontHeightIsASignedSixth) {
    struct HeightCase {
        int high, low;
        const char* reported;
    };
    // Worked through: 0xFFFF is -1, and -1 / 6 gives 0; 0xFFF9 is -7 and gives -1, reported as
    // 65535; 0x8000 is -32768 and gives -5461, reported as 65536 - 5461 = 60075.
    for (const HeightCase h :
         {HeightCase{0x00, 0x78, "fontheight 20"}, HeightCase{0x7F, 0xFF, "fontheight 5461"},
          HeightCase{0xFF, 0xFF, "fontheight 0"}, HeightCase{0xFF, 0xF9, "fontheight 65535"},
          HeightCase{0xFF, 0xFA, "fontheight 65535"}, HeightCase{0x80, 0x00, "fontheight 60075"}}) {
        // The font number is the same in each round: 0x12 0x34 is 0x1234, or 4660.
        Document doc(Bytes({0x2B, 0xD1, 0x07, 0x05, 0x12, 0x34, h.high, h.low, 0x00}));
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_THAT(doc.recorder.events, ::testing::Contains("fontid 4660"));
        EXPECT_THAT(doc.recorder.events, ::testing::Contains(h.reported))
            << std::hex << h.high << h.low;
    }
}

// The bytes to skip are the length less 2, taken as an unsigned 16-bit number, so length 0 wraps
// round to 65534.
TEST(Sequences, SpecialSequenceWithLengthZeroSkipsSixtyFiveThousandBytes) {
    std::vector<uint8_t> bytes = Bytes({0x2B, 0xD4, 0x00, 0x47});
    // Exactly as many bytes as are skipped: with one fewer the 0xC2 would be swallowed too, with
    // one more a 0xC1 would be reported.
    bytes.insert(bytes.end(), 65534, 0xC1);
    bytes.push_back(0xC2);
    Document doc(bytes);
    EXPECT_EQ(doc.Read(), -1);
    const std::vector<std::string> events(doc.recorder.events.begin() + OpenPreamble().size(),
                                          doc.recorder.events.end());
    EXPECT_THAT(events, ElementsAreArray({"special 8", "char 0xC2", "break 2 0 -> 0"}));
}

TEST(Sequences, StateIsKeptAndAnnouncedByTheNextRead) {
    // Font, attributes and spacing survive a stop; alignment and indents do
    // not; the indentation reset also clears the indent level.
    Document doc(Bytes({0x2B, 0xD1, 0x07, 0x05, 0x00, 0x07, 0x00, 0x3C, 0x00,     // font 7, 10
                        0x2B, 0xD1, 0x02, 0x8A,                                   // attribute 2
                        0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00,                       // attribute 4
                        0x2B, 0xD4, 0x02, 0x72,                                   // attribute 12
                        0x2B, 0xD2, 0x03, 0x09, 0x03,                             // factor 3
                        0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64,                       // alignment 4
                        0x39, 0x39, 0x2B, 0xD2, 0x06, 0x11, 0,    0,    0,    0,  // reset
                        0x0D, 0xC1}));
    // Stops the first read at the 0x0D, whose break has kind 1. The break at the end has kind 2
    // and is answered 0, so the second read runs through to -1.
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    // Looked up in the saved state because the events cannot show it: a new read announces zero
    // indents even if the level was kept.
    EXPECT_EQ(doc.Save().indentLevel, 0);
    // Drops the first read's events but leaves breakAnswer in place.
    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), -1);
    // Alignment is back at 1 although 4 was set before the stop. The kept values are font height
    // 0x003C / 6 = 10 and line height 240 * 3 / 2 = 360.
    EXPECT_THAT(
        doc.recorder.events,
        ElementsAreArray({"property 13 0 0 0", "property 12 1 0 0", "property 8 2 1 0",
                          "property 8 4 1 0", "property 8 12 1 0", "fontid 7", "fontheight 10",
                          "lineheight 3 360 0 0", "char 0xC1", "break 2 0 -> 0"}));
}

// A header that the buffer holds whole is taken at once, one cut by a
// buffer boundary byte by byte with a refill between: the calls and their
// positions are the same at every place of the cut, and the same as with a
// buffer that holds the whole document.
TEST(Sequences, HeaderCutAtEveryPlaceByABufferBoundary) {
    const std::vector<uint8_t> font = Bytes({0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00});
    // With 1015 bytes of text the nine-byte sequence ends exactly at the 1024-byte boundary, and
    // with 1024 it starts right behind it. From 1016 to 1020 the cut falls among the parameters,
    // from 1021 to 1023 within the first four bytes.
    for (size_t before = 1024 - font.size(); before <= 1024; ++before) {
        std::vector<uint8_t> bytes(before, 0xC1);
        bytes.insert(bytes.end(), font.begin(), font.end());
        bytes.push_back(0xC2);
        // Each leading 0xC1 makes one character event, so skipping that many after the preamble
        // leaves the events from the font on, the closing break included.
        auto body = [&](Document& doc) {
            doc.recorder.positionOf = doc.stream;
            EXPECT_EQ(doc.Read(), -1);
            return std::vector<std::string>(doc.recorder.events.begin() + OpenPreamble().size() +
                                                static_cast<std::ptrdiff_t>(before),
                                            doc.recorder.events.end());
        };
        Document whole(bytes);
        const std::vector<std::string> expected = body(whole);
        // Must come after the whole document has been read and before the cut one is built, or
        // both would run with the same buffer size and the comparison would show nothing. The next
        // round's whole document likewise needs this option to have ended with its scope.
        BufferOption kilobyte(1);
        Document cut(bytes);
        EXPECT_THAT(body(cut), ElementsAreArray(expected)) << "text before: " << before;
        const auto at = std::to_string(before + font.size());
        // Pins the reference run to absolute positions, so two runs that are wrong in the same way
        // do not pass. With 1015 bytes before, the font events stand @1024 and the last two @1025.
        EXPECT_THAT(expected, ElementsAreArray({"fontid 1 @" + at, "fontheight 20 @" + at,
                                                "char 0xC2 @" + std::to_string(before + 10),
                                                "break 2 0 -> 0 @" + std::to_string(before + 10)}));
    }
}

}  // namespace
}  // namespace fft::test
