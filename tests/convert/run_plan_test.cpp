// Planning a run: folders walked into inputs, whether the outputs go into a
// folder, the outputs named, inputs that their outputs would destroy
// refused in their places, streams copied before the run.
#include "convert/run_plan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/convert/test_folder.h"

namespace fft::converttest {
namespace {

namespace fs = std::filesystem;
using convert::ListedInput;
using convert::PlannedInput;
using convert::RunInputs;

// An empty second member means the input has not been refused; a test that wants a refused one
// fills in the error itself.
std::vector<ListedInput> Listed(const std::vector<std::string>& names) {
    std::vector<ListedInput> listed;
    for (const std::string& name : names) listed.push_back({name, {}});
    return listed;
}

// Lists inputs that are expected to be accepted. A failure is reported with EXPECT, since ASSERT
// cannot return from a function that yields a value, and its message is read only when there is a
// failure. The one pattern is fixed, so a test of other patterns calls ListRunInputs directly.
RunInputs ListedOk(const std::vector<std::string>& names, const std::string& output,
                   bool recursive = false) {
    RunInputs inputs;
    const auto failure =
        convert::ListRunInputs(Listed(names), output, recursive, {"*.fft"}, inputs);
    EXPECT_FALSE(failure) << failure->message;
    return inputs;
}

// Keeps plan order and keeps a refused input's empty output, so that an expected list lines up
// with the plan index by index.
std::vector<std::string> Outputs(const std::vector<PlannedInput>& planned) {
    std::vector<std::string> outputs;
    for (const PlannedInput& input : planned) outputs.push_back(input.output);
    return outputs;
}

TEST(RunInputs, AFolderWalkedStandsForItsFilesAndMakesTheOutputAFolder) {
    Folder folder;
    folder.Put("letters/1987/a.fft");
    folder.Put("letters/b.fft");
    folder.Put("letters/notes.txt");
    fs::create_directories(folder / "letters/out");
    folder.Put("letters/out/old.fft");  // in the output folder: left out
    const RunInputs inputs = ListedOk({folder / "letters"}, folder / "letters/out", true);
    // ASSERT rather than EXPECT, because the lines below index into the list and must not run on a
    // shorter one.
    ASSERT_EQ(inputs.inputs.size(), 2u);
    EXPECT_EQ(inputs.inputs[0].name, folder / "letters/1987/a.fft");
    EXPECT_TRUE(inputs.inputs[0].walked);
    EXPECT_EQ(inputs.inputs[1].name, folder / "letters/b.fft");
    EXPECT_EQ(inputs.walkedFolders, std::vector<std::string>{folder / "letters"});
    EXPECT_TRUE(inputs.toFolder);

    // One file walked still goes into a folder; without -r the folder is an
    // input of its own, to one output file.
    folder.Put("single/only.fft");
    EXPECT_TRUE(ListedOk({folder / "single"}, folder / "new", true).toFolder);
    const RunInputs unwalked = ListedOk({folder / "single"}, folder / "new");
    EXPECT_FALSE(unwalked.toFolder);
    EXPECT_EQ(unwalked.inputs.size(), 1u);
}

// The same input a gives a single file for "a.txt" and a folder for "out/", though neither exists
// yet: the slash alone decides. With an empty output even two inputs need no folder.
TEST(RunInputs, TheOutputIsAFolderForSeveralInputsOrATrailingSlash) {
    Folder folder;
    const std::string a = folder.Put("a.fft");
    const std::string b = folder.Put("b.fft");
    EXPECT_FALSE(ListedOk({a}, folder / "a.txt").toFolder);
    EXPECT_TRUE(ListedOk({a}, folder / "out/").toFolder);
    EXPECT_TRUE(ListedOk({a, b}, folder / "out").toFolder);
    EXPECT_FALSE(ListedOk({a, b}, "").toFolder);  // a stream
    // An input refused already does not count.
    std::vector<ListedInput> listed = Listed({a, b});
    // Two are listed and one is refused, which leaves one to convert, so one.txt stays a plain
    // file name.
    listed[1].error = "refused";
    RunInputs inputs;
    EXPECT_FALSE(convert::ListRunInputs(listed, folder / "one.txt", false, {}, inputs));
    EXPECT_FALSE(inputs.toFolder);
}

// Three ways to fail before anything is planned. An output that exists as a file is a usage error;
// a folder that the system will not create is not, and its message ends in the system's reason.
TEST(RunInputs, ARunThatCannotHaveItsOutputFolderFails) {
    Folder folder;
    const std::string a = folder.Put("a.fft");
    const std::string b = folder.Put("b.fft");
    const std::string file = folder.Put("out.txt");
    RunInputs inputs;
    auto failure = convert::ListRunInputs(Listed({a, b}), file, false, {}, inputs);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->usage);
    EXPECT_EQ(failure->message, "'" + file + "' is not a folder, and several inputs need one");

    // out.txt is a regular file, so nothing can be created below it, whatever rights the test runs
    // with.
    failure = convert::ListRunInputs(Listed({a, b}), file + "/under", false, {}, inputs);
    ASSERT_TRUE(failure);
    EXPECT_FALSE(failure->usage);
    EXPECT_EQ(failure->message,
              "cannot make the output folder '" + file + "/under': Not a directory");

    fs::create_directories(folder / "empty");
    // The output is a stream here, so the failure can only come from the walk that finds nothing.
    failure =
        convert::ListRunInputs(Listed({folder / "empty"}), "", true, {"*.fft", "*.FFT2"}, inputs);
    ASSERT_TRUE(failure);
    // The / binds tighter than +, so the path is joined before the quotes go round it. Both
    // patterns are named, in the order given.
    EXPECT_EQ(failure->message,
              "no file in '" + folder / "empty" + "' matches '*.fft' or '*.FFT2'");
}

// Five entries become four: the second a is dropped, and the later ones move up, so "bad" is at
// index 3. A missing file still gets an output name, while an input refused beforehand keeps its
// place with an empty one.
TEST(RunPlan, EachOutputIsNamedInTheFolderAndARepeatedInputPlannedOnce) {
    Folder folder;
    const std::string a = folder.Put("in/a.fft");
    const std::string b = folder.Put("in/b.fft");
    convert::ConversionOptions conversion;
    conversion.format = formats::Format::Html;
    std::vector<ListedInput> listed = Listed({a, b, a, folder / "in/missing.fft"});
    listed.push_back({folder / "bad", "refused in its place"});
    RunInputs inputs;
    ASSERT_FALSE(convert::ListRunInputs(listed, folder / "out", false, {}, inputs));
    // The list is moved into the plan, so inputs must not be read after this.
    const convert::RunPlan plan = convert::PlanRun(std::move(inputs), conversion, 2);
    ASSERT_EQ(plan.inputs.size(), 4u);
    EXPECT_EQ(Outputs(plan.inputs),
              (std::vector<std::string>{folder / "out/a.html", folder / "out/b.html",
                                        folder / "out/missing.html", ""}));
    EXPECT_EQ(plan.inputs[0].path, a);
    EXPECT_FALSE(plan.inputs[0].copy);
    EXPECT_FALSE(plan.inputs[0].unexamined);
    EXPECT_EQ(plan.inputs[3].refusal, "refused in its place");
    EXPECT_TRUE(plan.copies.empty());
}

// The inputs' common folder is the test folder itself, so a.fft is planned as out/a.txt, which is
// the third input. Only a.fft is refused; the file it would have overwritten is still converted.
TEST(RunPlan, AnInputThatAnOutputWouldDestroyIsRefusedAndTheOthersGoOn) {
    Folder folder;
    const std::string a = folder.Put("a.fft");
    const std::string b = folder.Put("b.fft");
    const std::string victim = folder.Put("out/a.txt");  // a's output, and an input itself
    const convert::RunPlan plan = convert::PlanRun(ListedOk({a, b, victim}, folder / "out"), {}, 1);
    ASSERT_EQ(plan.inputs.size(), 3u);
    EXPECT_EQ(plan.inputs[0].refusal, "cannot convert '" + a + "': its output '" + victim +
                                          "' is the input '" + victim + "'");
    EXPECT_EQ(plan.inputs[1].refusal, "");
    EXPECT_EQ(plan.inputs[1].output, folder / "out/b.txt");
    // Its path below the common folder is out/a.txt, and that is kept below the output folder,
    // hence out twice. It therefore does not meet a's output.
    EXPECT_EQ(plan.inputs[2].output, folder / "out/out/a.txt");
}

// Regular files need no copy, so each path is still the name that was given, and the output stays
// empty for a stream.
TEST(RunPlan, SeveralInputsToAStreamAreLookedAtWhenConverted) {
    Folder folder;
    const std::string a = folder.Put("a.fft");
    const std::string b = folder.Put("b.fft");
    const convert::RunPlan plan = convert::PlanRun(ListedOk({a, b}, ""), {}, 4);
    ASSERT_EQ(plan.inputs.size(), 2u);
    for (const PlannedInput& input : plan.inputs) {
        EXPECT_TRUE(input.unexamined) << input.name;
        EXPECT_EQ(input.output, "");
        EXPECT_EQ(input.path, input.name);
    }
}

TEST(RunPlan, AFifoIsCopiedBeforeTheRun) {
    Folder folder;
    const std::string fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs its own
    // thread while PlanRun reads on this one.
    std::thread writer([&] { std::ofstream(fifo) << "the bytes of a stream"; });
    convert::ConversionOptions conversion;
    conversion.force = true;  // copied whole, not recognised
    const convert::RunPlan plan = convert::PlanRun(ListedOk({fifo}, ""), conversion, 1);
    // Joined before the next ASSERT: returning early with the thread still joinable would end the
    // whole test program.
    writer.join();
    ASSERT_EQ(plan.inputs.size(), 1u);
    const PlannedInput& input = plan.inputs[0];
    EXPECT_EQ(input.refusal, "");
    EXPECT_TRUE(input.copy);
    EXPECT_FALSE(input.unexamined);
    // Must stop the test if it fails: the writer is gone, so opening the FIFO itself below would
    // wait forever.
    ASSERT_NE(input.path, fifo);
    ASSERT_EQ(plan.copies.size(), 1u);
    std::ifstream copied(input.path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), "the bytes of a stream");
}

}  // namespace
}  // namespace fft::converttest
