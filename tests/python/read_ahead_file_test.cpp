// A host file read ahead a block at a time: the module gets the answers the
// file itself would give, whatever it reads, seeks and tells, and the file
// is read a block at a time; a failure of the file reaches the module as
// the file's own.
#include "python/src/read_ahead_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/memory_file.h"

namespace fft::python {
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
                    answer =
                        "read " + std::to_string(status) + " " + std::to_string(filled) + " " +
                        std::string(buffer.begin(), buffer.begin() + (status == 0 ? filled : 0));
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
    };
    return scripts;
}

TEST(PythonReadAheadFile, AnswersAsTheFileItselfWould) {
    const std::vector<uint8_t> bytes = FileBytes();
    for (const Script& script : Scripts()) {
        host::MemoryFile alone(bytes, host::FileVariant::With64);
        host::MemoryFile inner(bytes, host::FileVariant::With64);
        alone.logCalls = inner.logCalls = false;
        ReadAheadFile ahead(inner.file());
        EXPECT_EQ(Answers(ahead.file(), script.steps), Answers(alone.file(), script.steps))
            << script.what;
    }
    // The file is read a block at a time.
    host::MemoryFile inner(bytes, host::FileVariant::With64);
    inner.logCalls = false;
    ReadAheadFile ahead(inner.file());
    Answers(ahead.file(), {{Call::Read, 2048, 330}});
    EXPECT_EQ(inner.reads, kFileSize / kBlock + 1);
}

// The inner file failing one block read: the module's read is tried alone,
// and the module never sees the failure when that read works. Failing from
// there on: the module's read fails as the file's own did.
TEST(PythonReadAheadFile, AFailingFileFailsTheModulesReadOnlyWhenItFailsItToo) {
    const std::vector<uint8_t> bytes = FileBytes();
    const std::vector<Step> whole = {{Call::Read, 2048, 330}};
    host::MemoryFile alone(bytes, host::FileVariant::With64);
    alone.logCalls = false;
    const std::vector<std::string> expected = Answers(alone.file(), whole);

    host::MemoryFile once(bytes, host::FileVariant::With64);
    once.logCalls = false;
    once.failingReads = {2};  // the second block
    ReadAheadFile ahead(once.file());
    EXPECT_EQ(Answers(ahead.file(), whole), expected);

    host::MemoryFile from(bytes, host::FileVariant::With64);
    from.logCalls = false;
    from.failReadFrom = 2;
    ReadAheadFile failing(from.file());
    const std::vector<std::string> answers = Answers(failing.file(), whole);
    const size_t firstBlock = kBlock / 2048;
    for (size_t i = 0; i < answers.size(); ++i) {
        if (i < firstBlock) {
            EXPECT_EQ(answers[i], expected[i]) << "read " << i;
        } else {
            EXPECT_EQ(answers[i], "read 5 0 ") << "read " << i;
        }
    }
}

}  // namespace
}  // namespace fft::python
