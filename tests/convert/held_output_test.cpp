// Held outputs: each comes back byte for byte whether it waited in memory,
// in its hold's file or both; the memory they keep together never passes
// the batch's bound; the file starts again once all of it is copied out;
// and several workers holding while another copies out in turn.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/held_output.h"
#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"
#include "tests/convert/test_folder.h"

namespace fft::converttest {
namespace {

using convert::HeldMemory;
using convert::HeldOutput;
using convert::OutputHold;

constexpr size_t kMemory = 1024;  // an output's memory in these holds

// Bytes that tell their position, so a piece out of place shows.
std::string Bytes(size_t size, char first) {
    std::string bytes(size, ' ');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(first + i % 23);
    return bytes;
}

// Writes bytes into hold as one output, in pieces of piece bytes.
std::unique_ptr<HeldOutput> Hold(OutputHold& hold, const std::string& bytes, size_t piece) {
    hold.Begin();
    for (size_t at = 0; at < bytes.size(); at += piece) {
        EXPECT_EQ(hold.Write(std::string_view(bytes).substr(at, piece)), 0);
    }
    return hold.End();
}

std::string CopiedOut(OutputHold& hold, std::unique_ptr<HeldOutput> held) {
    formats::StringSink sink;
    formats::OutputStream out(sink);
    std::string piece;
    EXPECT_TRUE(hold.CopyOut(std::move(held), out, piece));
    return sink.bytes();
}

// TMPDIR set for the life of the object, and put back after.
class TemporaryFolderSetTo {
   public:
    explicit TemporaryFolderSetTo(const std::string& folder) {
        if (const char* old = std::getenv("TMPDIR")) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderSetTo() {
        if (old_.empty()) {
            ::unsetenv("TMPDIR");
        } else {
            ::setenv("TMPDIR", old_.c_str(), 1);
        }
    }

   private:
    std::string old_;
};

TEST(HeldOutput, ComesBackWhereverItWaited) {
    struct Case {
        const char* name;
        size_t size;
        size_t piece;
    };
    const Case cases[] = {
        {"Empty", 0, 1},
        {"InMemory", kMemory, 100},
        {"OneByteOverMemory", kMemory + 1, 100},
        {"InPiecesThatFillMemoryAgain", 10 * kMemory + 7, 300},
        {"InPiecesLargerThanMemory", 5 * kMemory + 3, 2 * kMemory},
    };
    const Folder folder;
    const TemporaryFolderSetTo temporary(folder / "");
    for (const Case& c : cases) {
        HeldMemory memory;
        OutputHold hold(memory, kMemory);
        // Several outputs wait at once, each with a part in the file where
        // it has one, and come back in their order.
        std::vector<std::string> written;
        std::vector<std::unique_ptr<HeldOutput>> held;
        for (char first : {'a', 'A', '0'}) {
            written.push_back(Bytes(c.size, first));
            held.push_back(Hold(hold, written.back(), c.piece));
            ASSERT_NE(held.back(), nullptr) << c.name;
        }
        for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(CopiedOut(hold, std::move(held[i])), written[i]) << c.name << " " << i;
        }
        // A dropped output leaves nothing behind for the next.
        hold.Begin();
        EXPECT_EQ(hold.Write(Bytes(3 * kMemory, 'x')), 0);
        hold.Drop();
        EXPECT_EQ(CopiedOut(hold, Hold(hold, "after", 1)), "after") << c.name;
    }
}

// Outputs that are never copied out, as behind a first input that takes
// long: past the bound, an output goes into the file whole.
TEST(HeldOutput, TheMemoryOfTheOutputsWaitingStaysWithinTheBound) {
    const Folder folder;
    const TemporaryFolderSetTo temporary(folder / "");
    constexpr size_t kBound = 8 * kMemory;
    HeldMemory memory(kBound);
    OutputHold first(memory, kMemory);
    OutputHold second(memory, kMemory);
    std::vector<std::string> written;
    std::vector<std::unique_ptr<HeldOutput>> held;
    for (size_t i = 0; i < 60; ++i) {
        OutputHold& hold = i % 2 == 0 ? first : second;
        written.push_back(Bytes(100 + i * 37 % kMemory, static_cast<char>('a' + i % 26)));
        held.push_back(Hold(hold, written.back(), 64));
        ASSERT_NE(held.back(), nullptr) << i;
        EXPECT_LE(memory.held(), kBound) << i;
    }
    EXPECT_LE(memory.peak(), kBound);
    EXPECT_GT(first.fileEnd() + second.fileEnd(), 0u) << "nothing went into the files";
    for (size_t i = 0; i < held.size(); ++i) {
        OutputHold& hold = i % 2 == 0 ? first : second;
        EXPECT_EQ(CopiedOut(hold, std::move(held[i])), written[i]) << i;
    }
    // Copied out, the outputs' memory is the holds' to give back: each
    // does so at its next output, and its file starts again.
    first.Begin();
    second.Begin();
    EXPECT_EQ(memory.held(), 0u);
    EXPECT_EQ(first.fileEnd(), 0u);
    EXPECT_EQ(second.fileEnd(), 0u);
}

TEST(HeldOutput, AFileThatCannotBeMadeFailsThatOutputOnly) {
    const Folder folder;
    const TemporaryFolderSetTo temporary(folder / "missing");
    HeldMemory memory;
    OutputHold hold(memory, kMemory);
    hold.Begin();
    EXPECT_EQ(hold.Write(Bytes(2 * kMemory, 'a')), ENOENT);
    errno = 0;
    EXPECT_EQ(hold.End(), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // The bound reached, an end that would go into the file fails too.
    HeldMemory full(0);
    OutputHold fullHold(full, kMemory);
    EXPECT_EQ(Hold(fullHold, "small", 5), nullptr);
    // What fits in memory is held still.
    EXPECT_EQ(CopiedOut(hold, Hold(hold, "small", 5)), "small");
}

// Workers holding their outputs while whoever has the turn copies them out
// in input order, with a bound small enough that many go into the files.
TEST(HeldOutput, WorkersHoldWhileTheOutputsGoOutInOrder) {
    const Folder folder;
    const TemporaryFolderSetTo temporary(folder / "");
    constexpr size_t kInputs = 400;
    constexpr size_t kWorkers = 4;
    HeldMemory memory(16 * kMemory);
    std::vector<std::unique_ptr<OutputHold>> holds;
    for (size_t w = 0; w < kWorkers; ++w) {
        holds.push_back(std::make_unique<OutputHold>(memory, kMemory));
    }
    struct Slot {
        std::atomic<bool> done{false};
        size_t worker = 0;
        std::unique_ptr<HeldOutput> held;
    };
    std::vector<Slot> slots(kInputs);
    const auto output = [](size_t i) {
        return Bytes(i * 97 % (3 * kMemory), static_cast<char>('a' + i % 26));
    };
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (;;) {
                const size_t i = next.fetch_add(1);
                if (i >= kInputs) return;
                slots[i].worker = w;
                slots[i].held = Hold(*holds[w], output(i), 200);
                slots[i].done.store(true);
            }
        });
    }
    std::string out;
    for (size_t i = 0; i < kInputs; ++i) {
        while (!slots[i].done.load()) std::this_thread::yield();
        ASSERT_NE(slots[i].held, nullptr) << i;
        out += CopiedOut(*holds[slots[i].worker], std::move(slots[i].held));
        EXPECT_LE(memory.held(), memory.limit());
    }
    for (std::thread& worker : workers) worker.join();
    std::string expected;
    for (size_t i = 0; i < kInputs; ++i) expected += output(i);
    EXPECT_TRUE(out == expected) << "the outputs differ";
}

}  // namespace
}  // namespace fft::converttest
