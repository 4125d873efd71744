// Opening a document: the file-type record, the open values of the save
// data, the section start, and what the first read announces.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "document.h"

namespace fft::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Comparing the raw bytes of the whole record also shows a change to a field that no expectation
// names.
std::vector<uint8_t> RecordBytes(const FilterProc* proc) {
    const auto* p = reinterpret_cast<const uint8_t*>(proc);
    return {p, p + sizeof(FilterProc)};
}

// What open makes of a record: the open values, the stream, nothing else.
FilterProc Opened(FilterProc proc, LocalStream* stream) {
    // Works on a copy passed by value, so the caller's record stays as it was and fields not
    // assigned here keep whatever they held.
    SaveData& save = proc.save;
    save.tabCount = 0;
    // Only the first 28 entries are cleared. Entries from 28 on must keep their old values, which
    // the test below checks up to entry 39.
    for (int i = 0; i < 28; ++i) save.tabPos[i] = 0;
    save.tabDefOffset = 0;
    save.tabsDefined = 0;
    // Spacing 240 with factor 2 is announced as line height 240, because the product is halved.
    save.lineSpacing = 240;
    save.spacingFactor = 2;
    save.indentLevel = 0;
    save.attr2On = save.attr4On = save.attr12On = 0;
    save.fontId = 0;
    save.fontHeight = 24;
    save.alignment = 1;
    proc.stream = stream;
    return proc;
}

// A document that leaves its mark on every field open resets: tab stops,
// font, attributes, spacing, alignment and an indent tab.
const std::vector<uint8_t> kFormatted =
    Bytes({0x2B, 0xD2, 0x06, 0x01, 0x01, 0x00, 0x00, 0x09,        // tab stops
           0x2B, 0xD1, 0x07, 0x05, 0x00, 0x07, 0x00, 0x3C, 0x00,  // font 7, height 10
           0x2B, 0xD1, 0x02, 0x8A,                                // attribute 2 on
           0x2B, 0xD4, 0x02, 0x0A, 0x00, 0x00,                    // attribute 4 on
           0x2B, 0xD2, 0x04, 0x15, 0x01, 0x0E,                    // line spacing
           0x2B, 0xD2, 0x03, 0x09, 0x03,                          // spacing factor
           0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64,                    // alignment 4
           0x39, 0xC1});

TEST(DocumentOpen, FillsTheFileTypeRecordAndNothingBeyond) {
    Document doc({});
    alignas(FileTypeInfo) std::array<uint8_t, 64> record;
    // The fill shows which bytes open leaves alone: 8 to 15, between the head and the name, and 40
    // to 63 after it.
    record.fill(0xAA);
    EXPECT_EQ(VwStreamOpen(doc.stream, 0xDEADBEEF, 0xFEEDFACE,
                           reinterpret_cast<FileTypeInfo*>(record.data()), doc.proc),
              0);
    std::array<uint8_t, 64> expected;
    expected.fill(0xAA);
    // Bytes 4 to 7 are 0x40250100 in little-endian order, the same value the section start reports
    // as its character set.
    const uint8_t head[] = {0x78, 0, 0, 0, 0x00, 0x01, 0x25, 0x40};
    std::memcpy(expected.data(), head, sizeof head);
    const char name[] = "IBM DCA/Final Form Text";
    // The 24 bytes include the terminating zero, so the name takes bytes 16 to 39.
    static_assert(sizeof name == 24);
    std::memcpy(expected.data() + 16, name, sizeof name);
    EXPECT_EQ(record, expected);
    EXPECT_THAT(doc.recorder.events, IsEmpty());
    EXPECT_THAT(doc.file.calls, IsEmpty());
}

TEST(DocumentOpen, SetsTheOpenValuesAndLeavesTheRestAlone) {
    struct OpenCase {
        const char* name;
        void (*prepare)(Document&);
    };
    // Three starting states for the same open: zeroed save data, the leftovers of a document read
    // to its end, and a block filled with a pattern along with a line state in use.
    const OpenCase cases[] = {
        {"Fresh",  // save data as VwAllocProc leaves it
         [](Document& doc) {
             const std::array<uint8_t, FFT_SAVE_DATA_SIZE> zero{};
             VwSetData(zero.data(), doc.proc);
         }},
        {"AfterAnotherDocument",
         [](Document& doc) {
             EXPECT_EQ(doc.Read(), -1);
             // Gives all 40 entries values that are easy to tell apart, so clearing too many or
             // too few of them shows.
             for (int i = 0; i < 40; ++i) doc.Save().tabPos[i] = 1000 + i;
             doc.Save().scriptState = 1;
         }},
        {"OverAnyBlock",
         [](Document& doc) {
             // Every byte of the save data and of the line state non-zero.
             std::array<uint8_t, FFT_SAVE_DATA_SIZE> block;
             for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 3 + 1);
             VwSetData(block.data(), doc.proc);
             doc.proc->pendingCount = 3;
             doc.proc->pendingBackspaces = 2;
             doc.proc->column = 17;
             doc.proc->lineHasText = 1;
             doc.proc->pending[0] = 9;
         }},
    };
    for (const OpenCase& c : cases) {
        Document doc(kFormatted);
        c.prepare(doc);
        host::MemoryFile next(Bytes({0xC1}));
        LocalStream* other = nullptr;
        VwLocalUp(next.file(), &other, doc.proc);
        // Comes after VwLocalUp because that call resets the routine slots.
        doc.recorder.Attach(doc.proc);
        // Cleared so that the comparison proves open stores the stream itself.
        doc.proc->stream = nullptr;
        // Taken as the last step before open: it copies the current record and applies to it only
        // the changes open may make.
        const FilterProc expected = Opened(*doc.proc, other);

        FileTypeInfo info{};
        EXPECT_EQ(VwStreamOpen(other, 0, 0, &info, doc.proc), 0);
        EXPECT_EQ(RecordBytes(doc.proc), RecordBytes(&expected)) << c.name;
        // Repeats part of the comparison above so that a failure names the tab entry instead of
        // showing only a long run of bytes.
        for (int i = 0; i < 40; ++i) {
            EXPECT_EQ(doc.Save().tabPos[i], expected.save.tabPos[i]) << c.name << " entry " << i;
        }
        EXPECT_THAT(next.calls, IsEmpty());
        HostFile* back = nullptr;
        // The document object holds its own stream, not this second one, so it is released here
        // while its file still exists.
        VwLocalDown(other, &back);
    }
}

TEST(DocumentOpen, SectionReportsItsStartThenTheCharacterSet) {
    Document doc({});
    // Cleared first, so the check below proves that the section start stores the stream in the
    // instance.
    doc.proc->stream = nullptr;
    EXPECT_EQ(VwStreamSection(doc.stream, doc.proc), 0);
    EXPECT_THAT(doc.recorder.events, ElementsAre("section 0 0 0", "charset 0x40250100"));
    EXPECT_EQ(doc.proc->stream, doc.stream);
    EXPECT_THAT(doc.file.calls, IsEmpty());
}

// The host routines are plain functions without captured state, so they leave their trace in a
// global.
std::vector<std::string> gAnswered;
// Takes the three section arguments followed by the two user words.
int32_t AnswerSection(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
    gAnswered.push_back("section");
    return -1;
}
int32_t AnswerCharSet(uint32_t, uint32_t, uint32_t) {
    gAnswered.push_back("charset");
    return 1;
}

TEST(DocumentOpen, SectionReturnsZeroWhateverTheHostAnswers) {
    host::MemoryFile file({});
    FilterProc* proc = VwAllocProc();
    LocalStream* stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    // With no routine registered the section start must still succeed.
    EXPECT_EQ(VwStreamSection(stream, proc), 0);  // nothing registered

    VwSetSoRtn(FFT_SO_START_SECTION, reinterpret_cast<SORoutine>(&AnswerSection), proc);
    VwSetSoRtn(FFT_SO_SET_CHAR_SET, reinterpret_cast<SORoutine>(&AnswerCharSet), proc);
    // A global outlives a single run, so a repeated run of this test must start from an empty
    // list.
    gAnswered.clear();
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    EXPECT_THAT(gAnswered, ElementsAre("section", "charset"));
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

TEST(DocumentOpen, TheFirstReadAnnouncesTheOpenState) {
    // The open state as events. Attributes that are off and an empty tab list add no lines, so
    // their absence is part of what is checked.
    const std::vector<std::string> announced = {
        "property 13 0 0 0",    "property 12 1 0 0", "fontid 0",      "fontheight 24",
        "lineheight 3 240 0 0", "char 0xC1",         "break 2 0 -> 0"};
    {
        Document doc(Bytes({0xC1}));
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_THAT(doc.recorder.events, ElementsAreArray(announced));
    }
    {
        // The same instance opened again over another file, as a host sets it
        // up: nothing of the first document is announced, no tab stops either.
        Document doc(kFormatted);
        // Leaves tab stops, font, attributes, spacing and alignment from the first document in the
        // save data, which the second open has to clear.
        EXPECT_EQ(doc.Read(), -1);
        HostFile* back = nullptr;
        VwLocalDown(doc.stream, &back);
        host::MemoryFile next(Bytes({0xC1}));
        // Stores the new stream in the document object, so its Read below works on the second
        // file. The old stream has just been released.
        VwLocalUp(next.file(), &doc.stream, doc.proc);
        doc.recorder.Attach(doc.proc);
        FileTypeInfo info{};
        VwStreamOpen(doc.stream, 0, 0, &info, doc.proc);
        doc.recorder.Clear();
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_THAT(doc.recorder.events, ElementsAreArray(announced));
    }
}

}  // namespace
}  // namespace fft::test
