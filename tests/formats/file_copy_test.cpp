// Reading a temporary file back from its start: every byte written, those
// still in stdio's buffer included, reaches the receiver in order whatever
// the file's position, and the receiver's first failure ends the copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/file_copy.h"

namespace fft::formatstest {
namespace {

// A file holding size bytes that count up, left at its end with the last
// of them not yet flushed.
std::FILE* FileOf(size_t size, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>('a' + i % 23));
    std::FILE* file = std::tmpfile();
    if (file != nullptr) std::fwrite(bytes.data(), 1, bytes.size(), file);
    return file;
}

TEST(FileCopy, HandsOverEveryByteFromTheStart) {
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{200001}}) {
        std::string written;
        std::FILE* file = FileOf(size, written);
        ASSERT_NE(file, nullptr);
        std::string copied;
        EXPECT_EQ(formats::CopyFromStart(file,
                                         [&copied](std::string_view bytes) {
                                             EXPECT_FALSE(bytes.empty());
                                             copied += bytes;
                                             return 0;
                                         }),
                  0);
        EXPECT_EQ(copied, written) << size << " bytes";
        std::fclose(file);
    }
}

TEST(FileCopy, TheReceiversFirstFailureEndsTheCopy) {
    std::string written;
    std::FILE* file = FileOf(200001, written);
    ASSERT_NE(file, nullptr);
    size_t calls = 0;
    std::string copied;
    EXPECT_EQ(formats::CopyFromStart(file,
                                     [&](std::string_view bytes) {
                                         copied += bytes;
                                         return ++calls == 2 ? ENOSPC : 0;
                                     }),
              ENOSPC);
    EXPECT_EQ(calls, 2u);
    EXPECT_EQ(copied, written.substr(0, copied.size()));
    EXPECT_LT(copied.size(), written.size());
    std::fclose(file);
}

}  // namespace
}  // namespace fft::formatstest
