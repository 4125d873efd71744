// The --files-from list: lines and NUL-ended paths, the lines refused in
// their places, and a list that cannot be read.
#include "fftconv/file_list.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fft::fftconvtest {
namespace {

// A list file holding bytes, removed at the end.
class ListFile {
   public:
    explicit ListFile(const std::string& bytes) {
        std::string pattern = ::testing::TempDir() + "/list.XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) ::close(fd);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~ListFile() { std::remove(path_.c_str()); }
    ListFile(const ListFile&) = delete;
    ListFile& operator=(const ListFile&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

// Each entry read: its name, or "!" and its refusal.
std::vector<std::string> Read(const std::string& bytes, bool nullSeparated) {
    const ListFile list(bytes);
    std::vector<convert::ListedInput> paths;
    std::string error;
    EXPECT_TRUE(fftconv::ReadFileList(list.path(), nullSeparated, paths, error)) << error;
    std::vector<std::string> read;
    for (const convert::ListedInput& path : paths) {
        read.push_back(path.error.empty() ? path.name : "!" + path.error);
    }
    return read;
}

TEST(FileList, LinesArePathsWithoutTheirCarriageReturnsAndEmptyOnesSkipped) {
    EXPECT_EQ(Read("a.fft\r\n\nsub dir/b.fft\nlast", false),
              (std::vector<std::string>{"a.fft", "sub dir/b.fft", "last"}));
    // With -0 only the NUL ends a path: newlines and carriage returns stay.
    EXPECT_EQ(Read(std::string("a\nb\r\0\0c", 7), true), (std::vector<std::string>{"a\nb\r", "c"}));
}

TEST(FileList, ALineThatCannotBeAPathIsRefusedInItsPlace) {
    const std::vector<std::string> nul = Read(std::string("a\nb\0c\nd\n", 8), false);
    ASSERT_EQ(nul.size(), 3u);
    EXPECT_EQ(nul[0], "a");
    EXPECT_NE(nul[1].find("line 2 of the file list"), std::string::npos) << nul[1];
    EXPECT_NE(nul[1].find("holds a NUL byte"), std::string::npos) << nul[1];
    EXPECT_EQ(nul[2], "d");

    // Longer than any path, and longer than one read of the list: refused
    // naming its start, and the next line read as ever.
    const std::vector<std::string> tooLong = Read(std::string(200000, 'x') + "\nnext\n", false);
    ASSERT_EQ(tooLong.size(), 2u);
    EXPECT_NE(tooLong[0].find("is too long for a path (PATH_MAX is " + std::to_string(PATH_MAX)),
              std::string::npos);
    EXPECT_NE(tooLong[0].find("'" + std::string(64, 'x') + "...'"), std::string::npos);
    EXPECT_EQ(tooLong[1], "next");
}

TEST(FileList, AListThatCannotBeReadSaysWhy) {
    std::vector<convert::ListedInput> paths;
    std::string error;
    const std::string missing = ::testing::TempDir() + "/no-such-list";
    EXPECT_FALSE(fftconv::ReadFileList(missing, false, paths, error));
    EXPECT_EQ(error, "cannot open the file list '" + missing + "': No such file or directory");
    EXPECT_FALSE(fftconv::ReadFileList(::testing::TempDir(), false, paths, error));
    EXPECT_NE(error.find("cannot read the file list"), std::string::npos);
    EXPECT_NE(error.find("Is a directory"), std::string::npos);
    EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace fft::fftconvtest
