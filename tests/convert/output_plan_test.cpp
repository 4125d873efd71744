// Output names in a folder: relative folders kept, extensions replaced,
// whole names kept where two outputs would meet, numbers where they still
// would.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "convert/output_plan.h"

namespace fft::converttest {
namespace {

struct PlanCase {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.name; }

class OutputPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(OutputPlan, NamesOutputsAfterInputs) {
    std::vector<std::string> outputs;
    for (const convert::PlannedOutput& planned :
         convert::PlanDirectoryOutputs(GetParam().inputs, "out", ".txt")) {
        outputs.push_back(planned.output);
    }
    EXPECT_EQ(outputs, GetParam().outputs);
}

// Whatever the names, no two outputs meet, not even where case is ignored,
// and none is a folder another one needs.
void ExpectApart(const std::vector<std::string>& names) {
    std::unordered_set<std::string> keys;
    for (std::string name : names) {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
        EXPECT_TRUE(keys.insert(name).second) << name;
    }
    for (const std::string& key : keys) {
        for (size_t slash = key.find('/'); slash != key.npos; slash = key.find('/', slash + 1)) {
            EXPECT_EQ(keys.count(key.substr(0, slash)), 0u) << key;
        }
    }
}

class DistinctNames : public ::testing::TestWithParam<PlanCase> {};

TEST_P(DistinctNames, NoTwoOutputsMeet) {
    const std::vector<std::string> names = convert::DistinctOutputNames(GetParam().inputs, ".txt");
    EXPECT_EQ(names, GetParam().outputs);
    ExpectApart(names);
    // The same inputs in the same order: the same names.
    EXPECT_EQ(convert::DistinctOutputNames(GetParam().inputs, ".txt"), names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistinctNames,
    ::testing::Values(
        PlanCase{
            "AllApartAlready", {"a.fft", "b.fft", "sub/a.fft"}, {"a.txt", "b.txt", "sub/a.txt"}},
        PlanCase{"AWholeNameIsAnotherInputsName",
                 {"a.fft", "a.doc", "a.fft.txt"},
                 {"a.fft.txt", "a.doc.txt", "a.fft-2.txt"}},
        PlanCase{"TheNumberSkipsNamesOthersHave",
                 {"a.fft", "a.doc", "a.fft.txt", "a.fft-2.fft"},
                 {"a.fft.txt", "a.doc.txt", "a.fft-3.txt", "a.fft-2.txt"}},
        PlanCase{"TheSameNameThreeTimes",
                 {"stdin", "stdin", "stdin"},
                 {"stdin.txt", "stdin-2.txt", "stdin-3.txt"}},
        PlanCase{"ANameAnotherNeedsAsAFolder", {"b", "b.txt/c.fft"}, {"b-2.txt", "b.txt/c.txt"}},
        PlanCase{"NamesThatDifferInCaseOnly",
                 {"Memo.fft", "memo.fft", "MEMO.doc"},
                 {"Memo.fft.txt", "memo.fft-2.txt", "MEMO.doc.txt"}},
        PlanCase{"FoldersThatDifferInCaseOnly",
                 {"X/m.fft", "x/m.fft"},
                 {"X/m.fft.txt", "x/m.fft-2.txt"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Which outputs --skip-existing may take as made from their own inputs:
// only a name that is the input's own and that no other input of the run
// could be given, since a file of a contended name may be the other's.
struct OwnNameCase {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<bool> owned;
};

void PrintTo(const OwnNameCase& c, std::ostream* out) { *out << c.name; }

class OwnNames : public ::testing::TestWithParam<OwnNameCase> {};

TEST_P(OwnNames, OnlyUncontendedOwnNames) {
    const std::vector<std::string> names = convert::DistinctOutputNames(GetParam().inputs, ".txt");
    EXPECT_EQ(convert::OwnOutputNames(GetParam().inputs, names, ".txt"), GetParam().owned);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnNames,
    ::testing::Values(OwnNameCase{"AllApart", {"a.fft", "b.fft", "sub/a.fft"}, {true, true, true}},
                      // memo.txt was memo.fft's while memo was not there.
                      OwnNameCase{"AnInputWithoutExtension", {"memo", "memo.fft"}, {false, false}},
                      OwnNameCase{
                          "TwoExtensions", {"a.fft", "a.doc", "b.fft"}, {false, false, true}},
                      // a.fft.txt is also what a.fft is named beside another a.*.
                      OwnNameCase{"AnotherInputsWholeName", {"a.fft", "a.fft.fft"}, {true, false}},
                      OwnNameCase{"CaseFolded", {"Memo.fft", "memo.doc"}, {false, false}},
                      OwnNameCase{"ANumberedName", {"stdin", "stdin"}, {false, false}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(OutputPlan, AContendedNameIsNoOwnName) {
    const auto plan = convert::PlanDirectoryOutputs({"/in/memo", "/in/memo.fft", "/in/note.fft"},
                                                    "out", ".txt", {}, {false, false, false});
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].output, "out/memo.txt");
    EXPECT_FALSE(plan[0].ownName);
    EXPECT_FALSE(plan[1].ownName);
    EXPECT_TRUE(plan[2].ownName);
}

TEST(OutputPlan, AnInputNamedAgainIsPlannedOnce) {
    const auto plan = convert::PlanDirectoryOutputs(
        {"/a/x.fft", "-", "/a/./x.fft", "/a/y.fft", "-"}, "out", ".txt");
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].input, "/a/x.fft");
    EXPECT_EQ(plan[1].input, "-");
    EXPECT_EQ(plan[2].input, "/a/y.fft");
    EXPECT_EQ(plan[2].output, "out/y.txt");
}

// Folders that -r walked, and pipes named by their descriptor.
struct WalkedPlanCase {
    const char* name;
    std::vector<std::string> inputs;
    std::vector<std::string> walked;
    std::vector<std::string> outputs;
};

class OutputPlanWalked : public ::testing::TestWithParam<WalkedPlanCase> {};

TEST_P(OutputPlanWalked, MirrorsEachFolder) {
    const WalkedPlanCase& c = GetParam();
    std::vector<std::string> outputs;
    for (const convert::PlannedOutput& planned :
         convert::PlanDirectoryOutputs(c.inputs, "out", ".txt", c.walked)) {
        outputs.push_back(planned.output);
    }
    EXPECT_EQ(outputs, c.outputs);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPlanWalked,
    ::testing::Values(
        // Every file lies in one subfolder: it stays a subfolder.
        WalkedPlanCase{"OneSubfolderHoldsEverything",
                       {"/l/1987/a.fft", "/l/1987/b.fft"},
                       {"/l"},
                       {"out/1987/a.txt", "out/1987/b.txt"}},
        WalkedPlanCase{
            "TrailingSlashAndRelativeFolder", {"/l/1987/a.fft"}, {"/l/./"}, {"out/1987/a.txt"}},
        WalkedPlanCase{"TwoWalkedFoldersSideBySide",
                       {"/w/a/x.fft", "/w/b/sub/x.fft"},
                       {"/w/a", "/w/b"},
                       {"out/a/x.txt", "out/b/sub/x.txt"}},
        WalkedPlanCase{"AFileBesideAWalkedFolder",
                       {"/w/top.fft", "/w/l/1987/a.fft"},
                       {"/w/l"},
                       {"out/top.txt", "out/l/1987/a.txt"}},
        // Pipes keep the others' common folder and are named for their
        // descriptor; the same descriptor twice is one input.
        WalkedPlanCase{"PipesAreNamedForTheirDescriptor",
                       {"/dev/fd/63", "/a/x.fft", "/proc/self/fd/62", "/dev/fd/63"},
                       {},
                       {"out/fd63.txt", "out/x.txt", "out/fd62.txt"}},
        WalkedPlanCase{"OtherPathsBelowDevFdAreFiles",
                       {"/dev/fd/x.fft", "/dev/fd/12a"},
                       {},
                       {"out/x.txt", "out/12a.txt"}}),
    [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputPlan,
    ::testing::Values(
        PlanCase{
            "OneFolder", {"/a/x.fft", "/a/y.FFT", "/a/z"}, {"out/x.txt", "out/y.txt", "out/z.txt"}},
        PlanCase{"SameNameInTwoFolders",
                 {"/arch/1987/memo.fft", "/arch/1988/memo.fft"},
                 {"out/1987/memo.txt", "out/1988/memo.txt"}},
        PlanCase{"DeeperAndShallower",
                 {"/arch/a.fft", "/arch/sub/deep/b.fft"},
                 {"out/a.txt", "out/sub/deep/b.txt"}},
        PlanCase{"SameStemKeepsWholeNames",
                 {"/a/memo.fft", "/a/memo.doc", "/a/other.fft"},
                 {"out/memo.fft.txt", "out/memo.doc.txt", "out/other.txt"}},
        PlanCase{"RelativeInputsAndDotSegments",
                 {"/w/./in/a.fft", "/w/in/../in/b.fft"},
                 {"out/a.txt", "out/b.txt"}},
        // Against the current folder, whatever it is.
        PlanCase{"RelativeToTheCurrentFolder",
                 {"in/a.fft", "./in/b.fft", "in//c.fft", "in/sub/../d.fft", "in/sub/e.fft"},
                 {"out/a.txt", "out/b.txt", "out/c.txt", "out/d.txt", "out/sub/e.txt"}},
        PlanCase{"StandardInputIsStdin", {"-", "/a/x.fft"}, {"out/stdin.txt", "out/x.txt"}},
        PlanCase{"StandardInputAndAFileNamedStdin",
                 {"-", "/a/stdin"},
                 {"out/stdin.txt", "out/stdin-2.txt"}},
        PlanCase{"HiddenFileGainsTheExtension", {"/a/.notes"}, {"out/.notes.txt"}},
        // /tmp is a real folder: it does not widen the common folder.
        PlanCase{"AFolderInputAboveTheOthers",
                 {"/tmp/no-such-folder/x.fft", "/tmp"},
                 {"out/x.txt", "out/tmp.txt"}}),
    [](const auto& param) { return std::string(param.param.name); });

// On one thread or several, an output that is already one of the inputs'
// files is refused, named after the first input in plan order that is that
// file, and no other output is.
TEST(OutputsThatAreInputs, NamesTheFirstInputThatIsTheFile) {
    namespace fs = std::filesystem;
    std::string folder = (fs::temp_directory_path() / "fft-plan-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const auto in = [&](size_t i) { return folder + "/f" + std::to_string(i) + ".fft"; };
    constexpr size_t kCount = 100;  // enough for several threads
    std::vector<convert::PlannedOutput> plan;
    for (size_t i = 0; i < kCount; ++i) {
        std::ofstream(in(i)) << i;
        plan.push_back({in(i), folder + "/out/f" + std::to_string(i) + ".txt"});
    }
    // Input 5 is a link to input 60's file, which output 80 is; output 95
    // is its own input.
    const std::string link = folder + "/link.fft";
    fs::create_symlink(in(60), link);
    plan[5].input = link;
    plan[80].output = in(60);
    plan[95].output = in(95);
    std::vector<std::string> expected(kCount);
    expected[80] =
        "cannot convert '" + in(80) + "': its output '" + in(60) + "' is the input '" + link + "'";
    expected[95] = "cannot convert '" + in(95) + "': its output '" + in(95) + "' is the input '" +
                   in(95) + "' itself";
    for (const unsigned jobs : {1u, 4u}) {
        EXPECT_EQ(convert::OutputsThatAreInputs(plan, jobs), expected) << jobs << " jobs";
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace fft::converttest
