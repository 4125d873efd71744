// The process-wide option store of libfftut: what a get answers after a
// sequence of sets and unsets, and the store used from several threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fftut.h"

namespace fft::test {
namespace {

// Ids no other test sets.
constexpr uint32_t kA = 9001;
constexpr uint32_t kB = 9002;
constexpr uint32_t kC = 9003;

struct Step {
    uint32_t id;
    std::string bytes;  // set these; empty: unset
};

struct Get {
    uint32_t id;
    uint32_t room;      // the size handed to the get
    bool set;           // what the get answers
    std::string bytes;  // what it copies, when set
};

struct StoreCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Get> gets;
};

void PrintTo(const StoreCase& c, std::ostream* out) { *out << c.name; }

void Unset(uint32_t id) { UTSetGlobalOption(id, nullptr, 0); }

class OptionStore : public ::testing::TestWithParam<StoreCase> {
   protected:
    void TearDown() override {
        for (uint32_t id : {kA, kB, kC}) Unset(id);
    }
};

TEST_P(OptionStore, AnswersWhatWasLastSet) {
    for (const Step& step : GetParam().steps) {
        const int32_t answer = step.bytes.empty()
                                   ? UTSetGlobalOption(step.id, nullptr, 0)
                                   : UTSetGlobalOption(step.id, step.bytes.data(),
                                                       static_cast<uint32_t>(step.bytes.size()));
        EXPECT_EQ(answer, 0);
    }
    for (const Get& get : GetParam().gets) {
        std::string value(32, '~');
        uint32_t size = get.room;
        const int32_t answer = UTGetGlobalOption(get.id, value.data(), &size);
        if (!get.set) {
            EXPECT_NE(answer, 0) << get.id;
            EXPECT_EQ(size, get.room) << get.id;  // nothing written
            EXPECT_EQ(value, std::string(32, '~')) << get.id;
            continue;
        }
        ASSERT_EQ(answer, 0) << get.id;
        EXPECT_EQ(size, get.bytes.size()) << get.id;
        EXPECT_EQ(value.substr(0, size), get.bytes) << get.id;
        EXPECT_EQ(value.substr(size), std::string(32 - size, '~')) << get.id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OptionStore,
    ::testing::Values(
        StoreCase{"NeverSet", {}, {{kA, 8, false, ""}}},
        StoreCase{"SetWhole", {{kA, "abcd"}}, {{kA, 8, true, "abcd"}}},
        StoreCase{"GetWithLessRoom", {{kA, "abcd"}}, {{kA, 2, true, "ab"}}},
        StoreCase{"LongerThanTheLargestIsCut",
                  {{kA, "0123456789abcdefXYZ"}},
                  {{kA, 32, true, "0123456789abcdef"}}},
        StoreCase{"ShorterValueReplacesWhole", {{kA, "abcdef"}, {kA, "xy"}}, {{kA, 8, true, "xy"}}},
        StoreCase{"Unset", {{kA, "abcd"}, {kA, ""}}, {{kA, 8, false, ""}}},
        StoreCase{"UnsetWhatWasNeverSet", {{kB, ""}}, {{kB, 8, false, ""}}},
        StoreCase{
            "SetAgainAfterUnset", {{kA, "abcd"}, {kA, ""}, {kA, "pq"}}, {{kA, 8, true, "pq"}}},
        // Each id apart: unsetting the first, the middle or the last set
        // leaves the others as they were.
        StoreCase{"UnsetFirstOfThree",
                  {{kA, "a"}, {kB, "bb"}, {kC, "ccc"}, {kA, ""}},
                  {{kA, 8, false, ""}, {kB, 8, true, "bb"}, {kC, 8, true, "ccc"}}},
        StoreCase{"UnsetMiddleOfThree",
                  {{kA, "a"}, {kB, "bb"}, {kC, "ccc"}, {kB, ""}},
                  {{kA, 8, true, "a"}, {kB, 8, false, ""}, {kC, 8, true, "ccc"}}},
        StoreCase{"UnsetLastOfThree",
                  {{kA, "a"}, {kB, "bb"}, {kC, "ccc"}, {kC, ""}},
                  {{kA, 8, true, "a"}, {kB, 8, true, "bb"}, {kC, 8, false, ""}}}),
    [](const auto& param) { return std::string(param.param.name); });

// Hosts set and read options from several threads at once: each thread's
// own option always reads back as one of the values it set, never torn.
TEST(OptionStoreThreads, SetsAndGetsFromSeveralThreads) {
    constexpr uint32_t kFirst = 9100;
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::vector<int> torn(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &torn] {
            const uint32_t id = kFirst + static_cast<uint32_t>(t);
            for (uint32_t i = 0; i < 2000; ++i) {
                const uint32_t word[2] = {i, ~i};
                UTSetGlobalOption(id, word, sizeof word);
                uint32_t back[2] = {0, 0};
                uint32_t size = sizeof back;
                if (UTGetGlobalOption(id, back, &size) != 0 || size != sizeof back ||
                    back[1] != ~back[0]) {
                    ++torn[t];
                }
                if (i % 7 == 0) Unset(id);
            }
            Unset(id);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(torn[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace fft::test
