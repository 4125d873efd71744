// The (font, height) pairs a document reports: whatever their number and
// order, they come out as the set a plain map of sets collects, while the
// records in memory stay within their bound (the rest goes to temporary
// files and is merged back).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/json/fonts_seen.h"

namespace fft::formatstest {
namespace {

constexpr size_t kMemory = 256;  // records, so that a few thousand pairs spill

// Feeds the calls to a FontsSeen and to a map of sets alike, and checks the
// memory bound after every call.
class Feed {
   public:
    explicit Feed(formats::FontsSeen& fonts) : fonts_(fonts) {}
    void Id(uint32_t id) {
        fonts_.Id(id);
        current_ = id;
        expected_[current_];
        Check();
    }
    void Height(uint32_t height) {
        fonts_.Height(height);
        expected_[current_].insert(height);
        Check();
    }
    const std::map<std::optional<uint32_t>, std::set<uint32_t>>& expected() const {
        return expected_;
    }
    size_t mostInMemory() const { return mostInMemory_; }

   private:
    void Check() { mostInMemory_ = std::max(mostInMemory_, fonts_.recordsInMemory()); }

    formats::FontsSeen& fonts_;
    std::optional<uint32_t> current_;  // no font before the first id
    std::map<std::optional<uint32_t>, std::set<uint32_t>> expected_;
    size_t mostInMemory_ = 0;
};

struct PairsCase {
    const char* name;
    std::function<void(Feed&)> calls;
};

void PrintTo(const PairsCase& c, std::ostream* out) { *out << c.name; }

class FontsSeenPairs : public ::testing::TestWithParam<PairsCase> {};

TEST_P(FontsSeenPairs, AreTheSetSeenInBound) {
    formats::FontsSeen fonts(kMemory);
    Feed feed(fonts);
    GetParam().calls(feed);

    std::map<std::optional<uint32_t>, std::set<uint32_t>> got;
    std::vector<std::optional<uint32_t>> order;
    std::optional<uint32_t> font;
    bool anyFont = false;
    const bool ok = fonts.ForEach(
        [&](std::optional<uint32_t> id) {
            font = id;
            anyFont = true;
            order.push_back(id);
            EXPECT_EQ(got.count(id), 0u) << "font visited twice";
            got[id];
        },
        [&](uint32_t height) {
            ASSERT_TRUE(anyFont) << "a height before any font";
            std::set<uint32_t>& heights = got[font];
            EXPECT_TRUE(heights.empty() || *heights.rbegin() < height) << "not ascending";
            heights.insert(height);
        });
    EXPECT_TRUE(ok) << fonts.error();
    EXPECT_EQ(got, feed.expected());
    // The map's order is the order wanted: no font first, then by id.
    std::vector<std::optional<uint32_t>> expectedOrder;
    for (const auto& [id, heights] : feed.expected()) expectedOrder.push_back(id);
    EXPECT_EQ(order, expectedOrder);
    // Sorted and pending records with the growth of their vectors.
    EXPECT_LE(feed.mostInMemory(), 3 * kMemory);
}

// A small deterministic generator, so that every run feeds the same calls.
uint32_t Scatter(uint32_t i) { return (i * 2654435761u) >> 7; }

INSTANTIATE_TEST_SUITE_P(
    Cases, FontsSeenPairs,
    ::testing::Values(PairsCase{"FewPairsStayInMemory",
                                [](Feed& f) {
                                    f.Height(30);  // before any font id
                                    f.Id(5);
                                    f.Id(2);
                                    f.Height(24);
                                    f.Height(20);
                                    f.Id(9);  // no height follows
                                }},
                      // Enough runs to fill level 0 several times and merge level 1 once.
                      PairsCase{"AscendingPairs",
                                [](Feed& f) {
                                    for (uint32_t i = 0; i < 80000; ++i) {
                                        f.Id(i / 16);
                                        f.Height(i % 16);
                                    }
                                }},
                      PairsCase{"DescendingPairs",
                                [](Feed& f) {
                                    for (uint32_t i = 20000; i-- > 0;) {
                                        f.Id(i % 1000);
                                        f.Height(i);
                                    }
                                }},
                      // Each pair again in later runs: merged runs hold it once.
                      PairsCase{"ScatteredPairsRepeatedAcrossRuns",
                                [](Feed& f) {
                                    for (uint32_t round = 0; round < 4; ++round) {
                                        for (uint32_t i = 0; i < 6000; ++i) {
                                            f.Id(Scatter(i) % 700);
                                            f.Height(Scatter(i + 1) % 50);
                                            f.Id(0);  // the document's usual font, again and again
                                            f.Height(24);
                                        }
                                    }
                                }},
                      // Fonts with no height and heights with no font among spilled runs.
                      PairsCase{"FontsAndHeightsEachAlone",
                                [](Feed& f) {
                                    for (uint32_t i = 0; i < 3000; ++i) f.Height(Scatter(i) % 4000);
                                    for (uint32_t i = 0; i < 3000; ++i) f.Id(Scatter(i));
                                    f.Height(7);
                                }},
                      // The largest ids and heights keep their place in the order.
                      PairsCase{"ExtremeValues",
                                [](Feed& f) {
                                    for (uint32_t i = 0; i < 2000; ++i) {
                                        f.Id(i % 2 == 0 ? 0xFFFFFFFFu - i : i);
                                        f.Height(i % 3 == 0 ? 0xFFFFFFFFu : i);
                                        f.Height(0);
                                    }
                                }}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::formatstest
