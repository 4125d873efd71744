// Tab-stop definitions and their restoration at the start of every read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "buffer_option.h"
#include "document.h"
#include "stream/local_stream.h"

namespace fft::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A definition sequence with the given units byte and 3-byte entries.
std::vector<uint8_t> Definition(int units, std::vector<std::array<int, 3>> entries) {
    std::vector<uint8_t> out =
        Bytes({0x2B, 0xD2, static_cast<int>(3 + 3 * entries.size()), 0x01, units});
    for (const auto& e : entries) {
        for (int b : e) out.push_back(static_cast<uint8_t>(b));
    }
    return out;
}

// The events of the first read between the open preamble's start and its
// end, i.e. everything the document itself produced, without the final break.
std::vector<std::string> Body(const Document& doc) {
    return {doc.recorder.events.begin() + OpenPreamble().size(), doc.recorder.events.end() - 1};
}

TEST(TabStops, TwoEntriesInColumns) {
    Document doc(Bytes({0xC1, 0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x11}));
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(Body(doc),
                ElementsAreArray({"char 0xC1", "property 21 0 0 0", "tabstop 1 0x00 0x20 1152",
                                  "tabstop 3 0x00 0x20 2304", "property 23 0 0 0"}));
    EXPECT_EQ(doc.Save().tabCount, 2);
    EXPECT_EQ(doc.Save().tabPos[0], 1152);
    EXPECT_EQ(doc.Save().tabPos[1], 2304);
    EXPECT_EQ(doc.Save().tabDefOffset, 1u);
    EXPECT_EQ(doc.Save().tabsDefined, 1);
}

TEST(TabStops, EntryConversion) {
    struct EntryCase {
        int units, type, high, low;
        TabStopRecord record;
    };
    const EntryCase cases[] = {
        {1, 0, 0x00, 0x09, {1, 0, 0x20, 8}},  // units 1: less 1, not converted
        {0, 1, 0x00, 0x09, {4, 0x2E, 0x20, 1152}},     {0, 2, 0x00, 0x09, {4, 0x2C, 0x20, 1152}},
        {0, 3, 0x00, 0x09, {3, 0, 0x20, 1152}},        {0, 4, 0x00, 0x09, {2, 0, 0x20, 1152}},
        {0, 5, 0x00, 0x09, {4, 0x3A, 0x20, 1152}},     {0, 6, 0x00, 0x09, {1, 0, 0x20, 1152}},
        {2, 0xFF, 0x00, 0x09, {1, 0, 0x20, 1152}},  // any units byte but 1 means columns
        {0, 0, 0x00, 0x00, {1, 0, 0x20, 0}},        // 0 stays 0, not -144
        {0, 0, 0xFF, 0xFF, {1, 0, 0x20, -288}},     // signed: -1 less 1, in twips
        {0, 0, 0x7F, 0xFF, {1, 0, 0x20, 32766 * 144}}, {1, 0, 0x80, 0x00, {1, 0, 0x20, -32769}},
    };
    for (const EntryCase& c : cases) {
        Document doc(Definition(c.units, {{c.type, c.high, c.low}}));
        EXPECT_EQ(doc.Read(), -1);
        ASSERT_EQ(doc.recorder.tabStops.size(), 1u);
        const TabStopRecord& r = doc.recorder.tabStops[0];
        EXPECT_EQ(r.kind, c.record.kind) << "type " << c.type;
        EXPECT_EQ(r.alignChar, c.record.alignChar) << "type " << c.type;
        EXPECT_EQ(r.leaderChar, 0x20);
        EXPECT_EQ(r.position, c.record.position) << std::hex << c.high << " " << c.low;
        EXPECT_EQ(doc.Save().tabPos[0], c.record.position);
    }
}

TEST(TabStops, AtMostFortyStopsAreKeptAndTheRestSkipped) {
    std::vector<std::array<int, 3>> entries;
    for (int i = 0; i < 41; ++i) entries.push_back({0, 0, i + 1});
    const std::vector<uint8_t> bytes = Concat({Definition(1, entries), Bytes({0xC1})});
    ASSERT_EQ(bytes[2], 126);
    Document doc(bytes);
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_EQ(doc.recorder.tabStops.size(), 40u);
    EXPECT_EQ(doc.Save().tabCount, 40);
    EXPECT_EQ(doc.Save().tabPos[39], 39);
    EXPECT_EQ(doc.recorder.events[doc.recorder.events.size() - 2], "char 0xC1");
}

TEST(TabStops, EntryBytesNotAMultipleOfThreeGiveAnEmptyList) {
    // Length 7: four entry bytes, all skipped.
    Document doc(Bytes({0x2B, 0xD2, 0x07, 0x01, 0x00, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}));
    doc.Save().tabCount = 3;
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(Body(doc),
                ElementsAreArray({"property 21 0 0 0", "property 23 0 0 0", "char 0xC5"}));
    EXPECT_EQ(doc.Save().tabCount, 0);
}

TEST(TabStops, LengthBelowThreeTakesTheUnitsByteFromWhatFollowsAndSkips65535) {
    std::vector<uint8_t> bytes = Bytes({0x2B, 0xD2, 0x02, 0x01, 0x01});
    bytes.insert(bytes.end(), 65535, 0xC1);
    bytes.push_back(0xC2);
    Document doc(bytes);
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(Body(doc),
                ElementsAreArray({"property 21 0 0 0", "property 23 0 0 0", "char 0xC2"}));
}

TEST(TabStops, PositionsBeyondTheNewCountKeepTheirValues) {
    Document doc(
        Concat({Definition(1, {{0, 0, 11}, {0, 0, 21}, {0, 0, 31}}), Definition(1, {{0, 0, 6}})}));
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_EQ(doc.Save().tabCount, 1);
    EXPECT_EQ(doc.Save().tabPos[0], 5);
    EXPECT_EQ(doc.Save().tabPos[1], 20);
    EXPECT_EQ(doc.Save().tabPos[2], 30);
}

TEST(TabStops, DefinitionEndingInsideItsEntries) {
    // Both position bytes are past the end: the word built from two end
    // markers is 0xFEFF, -257, and less 1 gives -258.
    Document doc(Bytes({0x2B, 0xD2, 0x06, 0x01, 0x01, 0x00}));
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(Body(doc), ElementsAreArray({"property 21 0 0 0", "tabstop 1 0x00 0x20 -258",
                                             "property 23 0 0 0"}));
}

// A document that defines tab stops, then has paragraphs a host stops at.
std::vector<uint8_t> DocumentWithStops(size_t filler) {
    return Concat({Definition(0, {{0, 0, 9}, {3, 0, 17}}),
                   Bytes({0x2B, 0xD1, 0x07, 0x05, 0x00, 0x02, 0x00, 0x48, 0x00}),  // font 2, 12
                   Bytes({0x2B, 0xD1, 0x02, 0x8A}),                                // attribute 2
                   std::vector<uint8_t>(filler, 0xC1), Bytes({0x0D, 0xC2, 0x05, 0x0D, 0xC3})});
}

const std::vector<std::string> kRestoredList = {"property 21 0 0 0", "tabstop 1 0x00 0x20 1152",
                                                "tabstop 3 0x00 0x20 2304", "property 23 0 0 0"};

TEST(TabStopRestoration, EveryReadBeginsWithTheListInForce) {
    Document doc(DocumentWithStops(1));
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    const uint32_t afterBreak = doc.Tell();
    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), 0);
    std::vector<std::string> expected = kRestoredList;
    for (const char* e :
         {"property 13 0 0 0", "property 12 1 0 0", "property 8 2 1 0", "fontid 2", "fontheight 12",
          "lineheight 3 240 0 0", "char 0xC2", "special 1", "break 1 0 -> 1"}) {
        expected.push_back(e);
    }
    EXPECT_THAT(doc.recorder.events, ElementsAreArray(expected));
    EXPECT_EQ(doc.Tell(), afterBreak + 3);
    // The tab after C2 went to the first stop, at column 8.
    EXPECT_EQ(doc.proc->column, 8);
}

TEST(TabStopRestoration, InsideTheBufferCallsNoHostRoutine) {
    Document doc(DocumentWithStops(1));
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    doc.file.ClearCalls();
    doc.recorder.Clear();
    doc.recorder.breakAnswer = nullptr;
    EXPECT_EQ(doc.Read(), -1);
    // The only host calls are the refill at the end of the file.
    EXPECT_THAT(doc.file.calls, ElementsAreArray({"getInfo 24", "tell", "read 2048 -> 0"}));
    EXPECT_EQ(
        std::vector<std::string>(doc.recorder.events.begin(), doc.recorder.events.begin() + 4),
        kRestoredList);
}

TEST(TabStopRestoration, OutsideTheBufferSeeksToTheDefinitionAndBack) {
    Document doc(DocumentWithStops(3000));
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    const uint32_t afterBreak = doc.Tell();
    ASSERT_GT(afterBreak, 2048u);
    doc.file.ClearCalls();
    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), 0);
    const std::vector<std::string> calls = {
        "seek 0",
        "getInfo 24",
        "tell",
        "read 2048 -> 2048",
        "seek " + std::to_string(afterBreak),
        "getInfo 24",
        "tell",
        "read 2048 -> " + std::to_string(doc.file.data.size() - afterBreak)};
    EXPECT_THAT(doc.file.calls, ElementsAreArray(calls));
    EXPECT_EQ(
        std::vector<std::string>(doc.recorder.events.begin(), doc.recorder.events.begin() + 4),
        kRestoredList);
    EXPECT_EQ(doc.recorder.events[10], "char 0xC2");
}

TEST(TabStopRestoration, ASavedPositionAnnouncesTheSameStateAgain) {
    Document doc(DocumentWithStops(1));
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    uint8_t saved[FFT_SAVE_DATA_SIZE];
    VwGetData(saved, doc.proc);
    const uint32_t position = doc.Tell();
    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), 0);
    const std::vector<std::string> firstTime = doc.recorder.events;
    EXPECT_EQ(doc.Read(), -1);

    doc.recorder.Clear();
    EXPECT_EQ(VwStreamSeek(doc.stream, &position), 0);
    VwSetData(saved, doc.proc);
    EXPECT_EQ(doc.Read(), 0);
    EXPECT_EQ(doc.recorder.events, firstTime);
}

TEST(TabStopRestoration, ASecondDefinitionReplacesTheFirst) {
    Document doc(Concat({Definition(1, {{0, 0, 11}}), Bytes({0x0D}), Definition(1, {{4, 0, 21}}),
                         Bytes({0x0D, 0xC1})}));
    doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
    EXPECT_EQ(doc.Read(), 0);
    EXPECT_EQ(doc.Read(), 0);
    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(
        std::vector<std::string>(doc.recorder.events.begin(), doc.recorder.events.begin() + 3),
        ElementsAreArray({"property 21 0 0 0", "tabstop 2 0x00 0x20 20", "property 23 0 0 0"}));
}

TEST(TabStopRestoration, EndOfFileAmongTheHeaderBytesReportsFailure9) {
    // The recorded definition would start two bytes before the end of the
    // file: the restoration stops there, and the read meets the end at once.
    Document doc(Bytes({0xC1, 0x0D, 0xC2, 0xC3}));
    doc.Save().tabsDefined = 1;
    doc.Save().tabDefOffset = 2;
    doc.Save().tabCount = 1;
    doc.Save().tabPos[0] = 777;
    EXPECT_EQ(doc.Read(), -1);
    std::vector<std::string> expected = {"failure 9"};
    for (const std::string& e : OpenPreamble()) expected.push_back(e);
    expected.push_back("break 2 0 -> 0");
    EXPECT_THAT(doc.recorder.events, ElementsAreArray(expected));
    EXPECT_EQ(doc.Save().tabCount, 1);
    EXPECT_EQ(doc.Save().tabPos[0], 777);
}

TEST(TabStopRestoration, NothingIsRestoredBeforeAnyDefinition) {
    // A document that does not begin with a definition, and one shorter than
    // a definition header, are read in full without a tab list.
    for (const std::vector<uint8_t>& bytes :
         {Bytes({0xC1, 0x0D, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6}), Bytes({0xC1, 0x0D, 0xC2})}) {
        Document doc(bytes);
        doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
        EXPECT_EQ(doc.Read(), 0);
        doc.recorder.Clear();
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_EQ(doc.recorder.events.front(), "property 13 0 0 0");
        EXPECT_EQ(doc.recorder.events[OpenPreamble().size()], "char 0xC2");
    }
}

TEST(TabStopRestoration, OpenForgetsTheDefinition) {
    Document doc(Concat({Definition(1, {{0, 0, 11}}), Bytes({0x0D, 0xC1})}));
    EXPECT_EQ(doc.Read(), -1);
    ASSERT_EQ(doc.Save().tabsDefined, 1);
    FileTypeInfo info{};
    VwStreamOpen(doc.stream, 0, 0, &info, doc.proc);
    EXPECT_EQ(doc.Save().tabsDefined, 0);
    EXPECT_EQ(doc.Save().tabDefOffset, 0u);
}

TEST(TabStopRestoration, ALengthBelowThreeSkipsItsBytesAgainWithTheSameCalls) {
    // Length byte 1: 65534 bytes after the units byte belong to the
    // definition. A resumed read parses it again and skips them again,
    // inside the buffer without a host call, outside it with one refill per
    // buffer, as taking them byte by byte would.
    std::vector<uint8_t> bytes = Bytes({0x2B, 0xD2, 0x01, 0x01, 0x00});
    bytes.insert(bytes.end(), 65534, 0xC1);
    const std::vector<uint8_t> tail = Bytes({0x0D, 0xC2, 0x0D, 0xC3});
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::vector<std::string> resumed = {"property 21 0 0 0", "property 23 0 0 0"};
    for (const std::string& e : OpenPreamble()) resumed.push_back(e);
    resumed.push_back("char 0xC2");
    resumed.push_back("break 1 0 -> 1");
    for (const uint32_t kb : {2u, 128u}) {
        const BufferOption buffer(kb);
        Document doc(bytes);
        doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
        EXPECT_EQ(doc.Read(), 0);
        doc.file.ClearCalls();
        doc.recorder.Clear();
        EXPECT_EQ(doc.Read(), 0);
        EXPECT_THAT(doc.recorder.events, ElementsAreArray(resumed)) << kb << " KB";
        std::vector<std::string> calls;
        if (kb == 2) {
            // Back to offset 0, then every buffer up to the one that holds
            // the end of the definition and the position to return to.
            calls.push_back("seek 0");
            for (size_t at = 0; at < bytes.size(); at += 2048) {
                const size_t got = std::min<size_t>(2048, bytes.size() - at);
                for (const std::string& c : {std::string("getInfo 24"), std::string("tell"),
                                             "read 2048 -> " + std::to_string(got)}) {
                    calls.push_back(c);
                }
            }
        }
        EXPECT_THAT(doc.file.calls, ElementsAreArray(calls)) << kb << " KB";
        EXPECT_EQ(doc.Tell(), bytes.size() - 1);
    }
}

// A document that begins at file offset `origin`: the host file holds no
// bytes before it, and the stream starts there as though it had read up to
// it (a 32-bit host seek could not put it past 4 GiB).
void StartAt(Document& doc, uint64_t origin) {
    doc.file.origin = origin;
    doc.file.position = origin;
    doc.stream->base = static_cast<int64_t>(origin);
}

constexpr uint64_t k4GiB = uint64_t{1} << 32;

std::vector<std::string> ResumedWith(std::vector<std::string> first, const char* ch) {
    for (const std::string& e : OpenPreamble()) first.push_back(e);
    first.push_back(std::string("char ") + ch);
    return first;
}

TEST(TabStopRestorationPastFourGiB, ReturnsToTheWholePositionNotTheLowHalf) {
    // The definition lies below 4 GiB, the stop past it, in another
    // buffer. With the 64-bit routines the restoration goes to the
    // definition with the 32-bit seek, as always, and back through the
    // refill's own seek64. Without them it cannot come back: it does not
    // go, reports failure 9, and the read goes on from where it stands.
    const uint64_t origin = k4GiB - 4096;
    const std::vector<uint8_t> bytes =
        Concat({Definition(0, {{0, 0, 9}, {3, 0, 17}}), std::vector<uint8_t>(4096 + 100, 0xC1),
                Bytes({0x0D, 0xC2, 0x0D, 0xC3})});
    const uint64_t afterBreak = origin + bytes.size() - 3;
    ASSERT_GT(afterBreak, k4GiB);  // and far outside the definition's buffer
    const std::vector<std::string> low = {std::to_string(afterBreak - k4GiB), "1"};
    for (const host::FileVariant v : {host::FileVariant::With64, host::FileVariant::Only32}) {
        const bool with64 = v == host::FileVariant::With64;
        Document doc(bytes, v);
        StartAt(doc, origin);
        doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
        EXPECT_EQ(doc.Read(), 0);
        EXPECT_EQ(doc.Tell(), static_cast<uint32_t>(afterBreak));
        doc.file.ClearCalls();
        doc.recorder.Clear();

        EXPECT_EQ(doc.Read(), 0);
        const std::vector<std::string> expectedEvents =
            with64 ? ResumedWith(kRestoredList, "0xC2") : ResumedWith({"failure 9"}, "0xC2");
        EXPECT_EQ(
            std::vector<std::string>(doc.recorder.events.begin(), doc.recorder.events.end() - 1),
            expectedEvents);
        const std::vector<std::string> expectedCalls =
            with64
                ? std::vector<std::string>{"getInfo 24",
                                           "seek " + std::to_string(origin),
                                           "getInfo 24",
                                           "tell64",
                                           "read 2048 -> 2048",
                                           "getInfo 24",
                                           "tell64",
                                           "seek64 " + low[0] + " " + low[1],
                                           "read 2048 -> " +
                                               std::to_string(origin + bytes.size() - afterBreak)}
                : std::vector<std::string>{"getInfo 24"};
        EXPECT_THAT(doc.file.calls, ElementsAreArray(expectedCalls));
        EXPECT_EQ(doc.Tell(), static_cast<uint32_t>(afterBreak + 2));

        doc.recorder.Clear();
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_EQ(doc.recorder.events[doc.recorder.events.size() - 2], "char 0xC3");
        EXPECT_EQ(doc.file.position, origin + bytes.size());
    }
}

TEST(TabStopRestorationPastFourGiB, ADefinitionThereIsRestoredFromItsRealOffset) {
    // The definition at 4 GiB + 100 keeps its high half beside the 32-bit
    // offset the host sees. With the 64-bit routines it is read again from
    // there; without them it cannot be reached: failure 9, no tab list,
    // the stops stay in force, and the read goes on.
    const uint64_t origin = k4GiB - 1024;
    const std::vector<uint8_t> bytes =
        Concat({std::vector<uint8_t>(1024 + 100, 0xC1), Definition(0, {{0, 0, 9}, {3, 0, 17}}),
                std::vector<uint8_t>(3000, 0xC1), Bytes({0x0D, 0xC2, 0x0D, 0xC3})});
    const uint64_t afterBreak = origin + bytes.size() - 3;
    for (const host::FileVariant v : {host::FileVariant::With64, host::FileVariant::Only32}) {
        const bool with64 = v == host::FileVariant::With64;
        Document doc(bytes, v);
        StartAt(doc, origin);
        doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
        EXPECT_EQ(doc.Read(), 0);
        EXPECT_EQ(doc.Save().tabDefOffset, 100u);
        EXPECT_EQ(doc.Save().tabDefOffsetHigh, 1u);
        doc.file.ClearCalls();
        doc.recorder.Clear();

        EXPECT_EQ(doc.Read(), 0);
        const std::vector<std::string> expectedEvents =
            with64 ? ResumedWith(kRestoredList, "0xC2") : ResumedWith({"failure 9"}, "0xC2");
        EXPECT_EQ(
            std::vector<std::string>(doc.recorder.events.begin(), doc.recorder.events.end() - 1),
            expectedEvents);
        if (with64) {
            EXPECT_THAT(doc.file.calls,
                        ElementsAre("getInfo 24", "getInfo 24", "tell64", "seek64 100 1",
                                    "read 2048 -> 2048", "getInfo 24", "tell64",
                                    "seek64 " + std::to_string(afterBreak - k4GiB) + " 1",
                                    "read 2048 -> 3"));
        } else {
            EXPECT_THAT(doc.file.calls, ElementsAre("getInfo 24"));
        }
        EXPECT_EQ(doc.Save().tabCount, 2);
        EXPECT_EQ(doc.Save().tabPos[1], 2304);
    }
}

TEST(TabStopRestorationPastFourGiB, OnlyADefinitionWhollyBufferedIsParsedThere) {
    // A saved block names a definition whose first byte is in the 2 KB
    // buffer, past 4 GiB, over a host file without the 64-bit routines.
    // Parsing a definition that reaches past the buffer would refill, and
    // the way back to where the read starts would then need a seek that
    // 32 bits cannot name: the document would end there. Such a
    // definition is left alone (failure 9, the stream does not move) and
    // the read goes on; one that ends right at the buffer's end is parsed
    // there.
    const std::vector<uint8_t> twoStops = Definition(0, {{0, 0, 9}, {3, 0, 17}});
    const std::vector<std::string> emptyList = {"property 21 0 0 0", "property 23 0 0 0"};
    auto longDefinition = [](int length) {
        // Length bytes 0 and 1: 65533 and 65534 bytes after the header.
        return Concat({Bytes({0x2B, 0xD2, length, 0x01, 0x00}),
                       std::vector<uint8_t>(65536 + length - 3, 0x00)});
    };
    struct Case {
        const char* name;
        size_t at;  // from the document's start; the buffer holds 2048 bytes
        std::vector<uint8_t> definition;
        std::vector<std::string> list;
        bool restored;
    };
    const Case cases[] = {
        {"length byte 0", 100, longDefinition(0), emptyList, false},
        {"length byte 1", 100, longDefinition(1), emptyList, false},
        {"entries past the buffer", 2048 - 6, twoStops, kRestoredList, false},
        {"header past the buffer", 2048 - 3, twoStops, kRestoredList, false},
        {"ends at the buffer's end", 2048 - twoStops.size(), twoStops, kRestoredList, true},
    };
    const uint64_t origin = k4GiB + 4096;
    for (const Case& c : cases) {
        // Zero bytes are controls that report nothing.
        const std::vector<uint8_t> bytes =
            Concat({Bytes({0xC1, 0x0D}), std::vector<uint8_t>(c.at - 2, 0x00), c.definition,
                    Bytes({0xC2, 0x0D, 0xC3})});
        Document doc(bytes, host::FileVariant::Only32);
        StartAt(doc, origin);
        doc.recorder.breakAnswer = [](uint32_t kind) { return kind == 1 ? 1 : 0; };
        ASSERT_EQ(doc.Read(), 0) << c.name;
        ASSERT_EQ(doc.Tell(), static_cast<uint32_t>(origin + 2)) << c.name;
        SaveData& save = doc.Save();
        save.tabsDefined = 1;
        save.tabDefOffset = static_cast<uint32_t>(origin + c.at);
        save.tabDefOffsetHigh = static_cast<uint32_t>((origin + c.at) >> 32);
        doc.file.ClearCalls();
        doc.recorder.Clear();

        EXPECT_EQ(doc.Read(), 0) << c.name;
        std::vector<std::string> expected =
            c.restored ? c.list : std::vector<std::string>{"failure 9"};
        for (const std::string& e : OpenPreamble()) expected.push_back(e);
        for (const std::string& e : c.list) expected.push_back(e);  // the read meets it
        expected.push_back("char 0xC2");
        expected.push_back("break 1 0 -> 1");
        EXPECT_THAT(doc.recorder.events, ElementsAreArray(expected)) << c.name;
        EXPECT_EQ(doc.Tell(), static_cast<uint32_t>(origin + bytes.size() - 1)) << c.name;
        for (const std::string& call : doc.file.calls) {
            EXPECT_EQ(call.rfind("seek", 0), std::string::npos) << c.name << ": " << call;
        }
    }
}

TEST(TabStopRestorationPastFourGiB, AnOffsetThatWrapsBelowZeroStaysBelowFourGiB) {
    // A file that ends right after a definition's function byte records
    // the offset 4 - 5, which wraps to 0xFFFFFFFF in 32 bits. A further read
    // restores from there with the 32-bit seek, as it always did, not from
    // 2^64 - 1.
    for (const host::FileVariant v : {host::FileVariant::With64, host::FileVariant::Only32}) {
        Document doc(Bytes({0x2B, 0xD2, 0x09, 0x01}), v);
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_EQ(doc.Save().tabDefOffset, 0xFFFFFFFFu);
        EXPECT_EQ(doc.Save().tabDefOffsetHigh, 0u);
        doc.file.ClearCalls();
        doc.recorder.Clear();
        EXPECT_EQ(doc.Read(), -1);
        EXPECT_EQ(doc.recorder.events.front(), "failure 9");
        ASSERT_FALSE(doc.file.calls.empty());
        EXPECT_EQ(doc.file.calls.front(), "seek 4294967295");
    }
}

}  // namespace
}  // namespace fft::test
