// A host file read ahead a block at a time: the module gets the answers the
// file itself would give, whatever it reads, seeks and tells, with any block
// size, and the file is read a block at a time; a failure of the file
// reaches the module as the file's own, and only where the module's own
// read meets it; the block fits the file it reads.
#include "host/read_ahead_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/fft_recogniser.h"
#include "host/host_file.h"
#include "host/memory_file.h"

namespace fft::host {
namespace {

constexpr uint64_t kBlock = ReadAheadFile::kBlockSize;
constexpr uint64_t kFileSize = 2 * kBlock + 88 * 1024 + 5;

std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> bytes(kFileSize);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + i / 977);
    return bytes;
}

enum class Call { Read, Seek, Seek64, Tell, Tell64 };
struct Step {
    Call call;
    uint64_t value = 0;  // the size to read or the offset to seek to
    int times = 1;
};

// What the module was told, call after call.
std::vector<std::string> Answers(HostFile* file, const std::vector<Step>& steps) {
    std::vector<std::string> answers;
    std::vector<uint8_t> buffer;
    for (const Step& step : steps) {
        for (int i = 0; i < step.times; ++i) {
            std::string answer;
            switch (step.call) {
                case Call::Read: {
                    buffer.assign(step.value, 0);
                    uint32_t filled = 0;
                    const int32_t status =
                        file->read(file, buffer.data(), static_cast<uint32_t>(step.value), &filled);
                    // The bytes by their hash, so a difference prints short.
                    const std::string_view given(reinterpret_cast<const char*>(buffer.data()),
                                                 status == 0 ? filled : 0);
                    answer = "read " + std::to_string(status) + " " + std::to_string(filled) + " " +
                             std::to_string(std::hash<std::string_view>{}(given));
                    break;
                }
                case Call::Seek:
                    answer = "seek " +
                             std::to_string(file->seek(file, 0, static_cast<uint32_t>(step.value)));
                    break;
                case Call::Seek64:
                    answer = "seek64 " +
                             std::to_string(file->seek64(file, 0, static_cast<uint32_t>(step.value),
                                                         static_cast<uint32_t>(step.value >> 32)));
                    break;
                case Call::Tell: {
                    uint32_t at = 0;
                    const int32_t status = file->tell(file, &at);
                    answer = "tell " + std::to_string(status) + " " + std::to_string(at);
                    break;
                }
                case Call::Tell64: {
                    uint64_t at = 0;
                    const int32_t status = file->tell64(file, &at);
                    answer = "tell64 " + std::to_string(status) + " " + std::to_string(at);
                    break;
                }
            }
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}

struct Script {
    const char* what;
    std::vector<Step> steps;
};

const std::vector<Script>& Scripts() {
    static const std::vector<Script> scripts = {
        {"the module's reads to the end and past it", {{Call::Read, 2048, 330}, {Call::Tell}}},
        {"odd sizes across the blocks", {{Call::Read, 3001, 200}, {Call::Tell64}}},
        {"a read of a whole block, then one byte", {{Call::Read, kBlock}, {Call::Read, 1}}},
        {"back into the block read and on",
         {{Call::Read, 2048, 10},
          {Call::Tell},
          {Call::Seek, 1000},
          {Call::Read, 5},
          {Call::Tell64},
          {Call::Read, 2048, 3}}},
        {"back before the block read",
         {{Call::Read, 2048, 150}, {Call::Seek, 100}, {Call::Read, 2048, 2}, {Call::Tell}}},
        {"forward past the block read",
         {{Call::Read, 10}, {Call::Seek64, kBlock * 2 + 7}, {Call::Read, 2048, 50}}},
        {"at the end and past it",
         {{Call::Seek, kFileSize},
          {Call::Read, 2048},
          {Call::Seek64, uint64_t{5} << 30},
          {Call::Read, 2048},
          {Call::Tell64},
          {Call::Seek, 0},
          {Call::Read, 2048}}},
        {"a read of nothing", {{Call::Read, 0}, {Call::Read, 2048}, {Call::Tell}}},
        {"reads larger than a block",
         {{Call::Read, 100}, {Call::Read, kBlock + 10}, {Call::Read, 2048}, {Call::Read, kBlock}}},
    };
    return scripts;
}

TEST(ReadAheadFile, AnswersAsTheFileItselfWould) {
    const std::vector<uint8_t> bytes = FileBytes();
    // The default block, one smaller than some of the reads, one of an odd
    // size, and none.
    for (const uint32_t block :
         {ReadAheadFile::kBlockSize, uint32_t{3000}, uint32_t{100001}, uint32_t{0}}) {
        for (const Script& script : Scripts()) {
            MemoryFile alone(bytes, FileVariant::With64);
            MemoryFile inner(bytes, FileVariant::With64);
            alone.logCalls = inner.logCalls = false;
            ReadAheadFile ahead(inner.file(), block);
            EXPECT_EQ(Answers(ahead.file(), script.steps), Answers(alone.file(), script.steps))
                << script.what << ", block " << block;
            EXPECT_EQ(ahead.readError(), 0) << script.what << ", block " << block;
        }
    }
    // The file is read a block at a time.
    MemoryFile inner(bytes, FileVariant::With64);
    inner.logCalls = false;
    ReadAheadFile ahead(inner.file());
    Answers(ahead.file(), {{Call::Read, 2048, 330}});
    EXPECT_EQ(inner.reads, kFileSize / kBlock + 1);
}

// A thread keeps its last file's block for the next: files open at once on
// one thread, as a conversion started inside another's would be, each read
// into a block of their own, whichever was opened or closed first.
TEST(ReadAheadFile, FilesOpenAtOnceOnAThreadReadIntoBlocksOfTheirOwn) {
    std::vector<uint8_t> other = FileBytes();
    for (uint8_t& byte : other) byte ^= 0x5A;
    static const std::vector<Step> kPart = {{Call::Read, 2048, 40}, {Call::Read, 3001, 30}};
    const std::vector<Step>& part = kPart;
    const auto alone = [](const std::vector<uint8_t>& bytes, int parts) {
        MemoryFile file(bytes, FileVariant::With64);
        file.logCalls = false;
        std::vector<std::string> answers;
        for (int i = 0; i < parts; ++i) {
            for (std::string& answer : Answers(file.file(), kPart))
                answers.push_back(std::move(answer));
        }
        return answers;
    };
    MemoryFile first(FileBytes(), FileVariant::With64), second(other, FileVariant::With64),
        third(FileBytes(), FileVariant::With64);
    first.logCalls = second.logCalls = third.logCalls = false;
    {
        ReadAheadFile before(first.file());
        Answers(before.file(), part);  // leaves its block to the thread
    }
    first.position = 0;
    std::vector<std::string> fromFirst, fromSecond, fromThird;
    const auto add = [](std::vector<std::string>& to, std::vector<std::string> answers) {
        to.insert(to.end(), answers.begin(), answers.end());
    };
    auto a = std::make_unique<ReadAheadFile>(first.file());
    ReadAheadFile b(second.file());
    for (int i = 0; i < 3; ++i) {
        add(fromFirst, Answers(a->file(), part));
        add(fromSecond, Answers(b.file(), part));
    }
    a.reset();
    ReadAheadFile c(third.file());
    for (int i = 0; i < 3; ++i) {
        add(fromThird, Answers(c.file(), part));
        add(fromSecond, Answers(b.file(), part));
    }
    EXPECT_EQ(fromFirst, alone(FileBytes(), 3));
    EXPECT_EQ(fromSecond, alone(other, 6));
    EXPECT_EQ(fromThird, alone(FileBytes(), 3));
}

// The inner file failing one block read: the module's reads in that
// block's span are put to the file one by one, the block not tried again
// for each, and the module never sees the failure when those reads work.
// Failing from there on: the module's read fails as the file's own did.
TEST(ReadAheadFile, AFailingFileFailsTheModulesReadOnlyWhenItFailsItToo) {
    const std::vector<uint8_t> bytes = FileBytes();
    const std::vector<Step> whole = {{Call::Read, 2048, 330}};
    MemoryFile alone(bytes, FileVariant::With64);
    alone.logCalls = false;
    const std::vector<std::string> expected = Answers(alone.file(), whole);

    MemoryFile once(bytes, FileVariant::With64);
    once.logCalls = false;
    once.failingReads = {2};  // the second block
    ReadAheadFile ahead(once.file());
    EXPECT_EQ(Answers(ahead.file(), whole), expected);
    EXPECT_EQ(ahead.readError(), 0);
    // The first block, the failed second, its span read by the module's
    // reads, then the third block, which ends the file.
    EXPECT_EQ(once.reads, 1 + 1 + kBlock / 2048 + 1);

    MemoryFile from(bytes, FileVariant::With64);
    from.logCalls = false;
    from.failReadFrom = 2;
    ReadAheadFile failing(from.file());
    const std::vector<std::string> answers = Answers(failing.file(), whole);
    const size_t firstBlock = kBlock / 2048;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (i < firstBlock) {
            EXPECT_EQ(answers[i], expected[i]) << "read " << i;
        } else {
            EXPECT_EQ(answers[i], "read 5 0 " + std::to_string(std::hash<std::string_view>{}("")))
                << "read " << i;
        }
    }
    EXPECT_EQ(failing.readError(), 5);
}

// A block that fails past the last read the module makes (its document
// ended early) is no failure of the run: the host checks readError(), which
// holds only what the module met.
TEST(ReadAheadFile, AFailureBeyondTheModulesLastReadIsNotRecorded) {
    const std::vector<uint8_t> bytes = FileBytes();
    MemoryFile inner(bytes, FileVariant::With64);
    inner.logCalls = false;
    inner.failingReads = {2};  // the block after the first
    ReadAheadFile ahead(inner.file());
    // The whole first block, then one read into the second, which the
    // failed block leaves to the file itself.
    const std::vector<std::string> answers =
        Answers(ahead.file(), {{Call::Read, 2048, kBlock / 2048 + 1}});
    EXPECT_EQ(answers.back().substr(0, 12), "read 0 2048 ");
    EXPECT_EQ(inner.reads, 3u);
    EXPECT_EQ(ahead.readError(), 0);
}

// The block a real file gets: none where its sample holds it whole, else
// sized to it, up to the default; the module's reads to the end and one
// more get the file's bytes, from one read of the file for each block.
TEST(ReadAheadFile, ABlockFitsTheFileItReads) {
    struct Case {
        uint64_t size;
        uint32_t block;
    };
    constexpr uint64_t kSample = kRecognitionSample;
    const Case cases[] = {
        {0, 0},
        {100, 0},
        {kSample - 1, 0},
        {kSample, kSample + 1},
        {100 * 1024, 100 * 1024 + 1},
        {kBlock - 1, kBlock},
        {kBlock, kBlock},
        {4 * kBlock + 7, kBlock},
    };
    std::string pattern = ::testing::TempDir() + "/read-ahead-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::vector<uint8_t> all = FileBytes();
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes(c.size);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = all[i % all.size()];
        std::ofstream(pattern, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        std::string error;
        const auto file = PosixHostFile::Open(pattern, true, error);
        ASSERT_TRUE(file) << error;
        std::span<const uint8_t> sample;
        ASSERT_TRUE(file->Sample(kRecognitionSample, sample));
        const uint32_t block = ReadAheadFile::BlockFor(*file);
        EXPECT_EQ(block, c.block) << "size " << c.size;
        ReadAheadFile ahead(file->file(), block);
        const int reads = static_cast<int>(c.size / 2048) + 2;
        const std::vector<std::string> answers = Answers(ahead.file(), {{Call::Read, 2048, reads}});
        // Each read gets the file's next 2 KiB, the last ones what is left.
        for (size_t i = 0; i < answers.size(); ++i) {
            const size_t at = std::min<size_t>(i * 2048, bytes.size());
            const size_t n = std::min<size_t>(2048, bytes.size() - at);
            const std::string_view want(reinterpret_cast<const char*>(bytes.data()) + at, n);
            EXPECT_EQ(answers[i], "read 0 " + std::to_string(n) + " " +
                                      std::to_string(std::hash<std::string_view>{}(want)))
                << "size " << c.size << ", read " << i;
        }
        const uint64_t fileReads = block == 0 ? static_cast<uint64_t>(reads) : c.size / block + 1;
        EXPECT_EQ(file->calls().read, fileReads) << "size " << c.size;
    }
    ::unlink(pattern.c_str());
}

}  // namespace
}  // namespace fft::host
