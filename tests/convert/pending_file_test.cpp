// Output files: what each kind of node already at the output path gets,
// links to files and to nothing, and temporary names beside long names.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "convert/pending_file.h"
#include "tests/convert/test_folder.h"

namespace fft::converttest {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kText = "the converted text\n";

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Creates, writes and commits the output at path; false with the reason.
bool WriteOutput(const std::string& path, const std::string& text, std::string& error) {
    convert::PendingFile pending;
    if (!pending.Create(path, error)) return false;
    std::fputs(text.c_str(), pending.file());
    return pending.Commit(error);
}

mode_t TypeOf(const std::string& path, bool followLinks) {
    struct stat info {};
    const int r = followLinks ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return r == 0 ? (info.st_mode & S_IFMT) : 0;
}

// Reads everything written into a FIFO or a listening socket, on a thread
// of its own, so that the writer's open or connect can complete. A writer
// that replaced the node instead never comes; Take then gives up.
class Drain {
   public:
    Drain() = default;
    ~Drain() {
        Take();
        if (listener_ >= 0) ::close(listener_);
        if (node_ >= 0) ::close(node_);
    }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    void Fifo(const std::string& path) {
        node_ = ::open(path.c_str(), O_PATH);
        thread_ = std::thread([this, path] { ReadAll(::open(path.c_str(), O_RDONLY)); });
    }
    // Listens at path and reads the first connection.
    bool Socket(const std::string& path) {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path.size() >= sizeof address.sun_path) return false;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 1) != 0) {
            return false;
        }
        thread_ = std::thread([this] { ReadAll(::accept(listener_, nullptr, nullptr)); });
        return true;
    }
    // What was read, once the writer is done; waits up to 5 s for it.
    std::string Take() {
        if (!thread_.joinable()) return text_;
        for (int i = 0; i < 500 && !done_.load(); ++i) ::usleep(10000);
        if (!done_.load()) {
            // Nobody wrote: wake the reader with an empty writer, or the
            // listener with a shutdown.
            if (node_ >= 0) {
                const std::string self = "/proc/self/fd/" + std::to_string(node_);
                const int writer = ::open(self.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) ::close(writer);
            }
            if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        }
        thread_.join();
        return text_;
    }

   private:
    void ReadAll(int fd) {
        char buffer[4096];
        ssize_t n = 0;
        while (fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0) {
            text_.append(buffer, static_cast<size_t>(n));
        }
        if (fd >= 0) ::close(fd);
        done_.store(true);
    }

    std::thread thread_;
    std::atomic<bool> done_{false};
    int node_ = -1;  // the FIFO, to reach a reader that waits on it
    int listener_ = -1;
    std::string text_;
};

struct InPlaceCase {
    const char* name;
    mode_t type;       // of the node that stands there
    bool throughLink;  // the output path is a symbolic link to the node
};

void PrintTo(const InPlaceCase& c, std::ostream* out) { *out << c.name; }

class PendingFileInPlace : public ::testing::TestWithParam<InPlaceCase> {};

// A node that is not a regular file is written, never replaced: a reader
// of the FIFO or socket gets the text, and the node (and a link to it)
// stays what it was, with nothing left beside it.
TEST_P(PendingFileInPlace, WritesTheNodeAndKeepsIt) {
    const InPlaceCase& c = GetParam();
    const Folder dir;
    const std::string node = dir / "node";
    Drain drain;
    if (c.type == S_IFCHR) {
        // A twin of /dev/null, so that a fault never replaces the real one.
        if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
            GTEST_SKIP() << "cannot make a device node here (needs root)";
        }
    } else if (c.type == S_IFIFO) {
        ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
        drain.Fifo(node);
    } else {
        ASSERT_TRUE(drain.Socket(node));
    }
    std::string output = node;
    if (c.throughLink) {
        output = dir / "link";
        ASSERT_EQ(::symlink("node", output.c_str()), 0);
    }

    std::string error;
    EXPECT_TRUE(WriteOutput(output, kText, error)) << error;
    if (c.type != S_IFCHR) {
        EXPECT_EQ(drain.Take(), kText);
    }
    EXPECT_EQ(TypeOf(node, false), c.type);
    EXPECT_EQ(TypeOf(output, false), c.throughLink ? S_IFLNK : c.type);
    const std::set<std::string> expected =
        c.throughLink ? std::set<std::string>{"link", "node"} : std::set<std::string>{"node"};
    EXPECT_EQ(dir.Names(), expected);
}

INSTANTIATE_TEST_SUITE_P(Nodes, PendingFileInPlace,
                         ::testing::Values(InPlaceCase{"Device", S_IFCHR, false},
                                           InPlaceCase{"LinkToDevice", S_IFCHR, true},
                                           InPlaceCase{"Fifo", S_IFIFO, false},
                                           InPlaceCase{"LinkToFifo", S_IFIFO, true},
                                           InPlaceCase{"Socket", S_IFSOCK, false},
                                           InPlaceCase{"LinkToSocket", S_IFSOCK, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(PendingFile, ALinkToTheRealDevNullLeavesBothAsTheyAre) {
    const Folder dir;
    const std::string link = dir / "null";
    ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
    std::string error;
    EXPECT_TRUE(WriteOutput(link, kText, error)) << error;
    EXPECT_EQ(TypeOf(link, false), S_IFLNK);
    EXPECT_EQ(fs::read_symlink(link), "/dev/null");
    EXPECT_EQ(TypeOf("/dev/null", false), S_IFCHR);
}

TEST(PendingFile, ReplacesARegularFileWhole) {
    const Folder dir;
    const std::string out = dir / "out.txt";
    std::ofstream(out) << "an older and much longer output than the new one\n";
    std::string error;
    ASSERT_TRUE(WriteOutput(out, kText, error)) << error;
    EXPECT_EQ(Contents(out), kText);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.txt"});
}

// A caller that lives on (the Python package) may remove an output's folder
// between two outputs on the same thread: the folder is made again.
TEST(PendingFile, MakesTheFolderAgainOnceItWasRemoved) {
    const Folder dir;
    const std::string folder = dir / "out";
    std::string error;
    ASSERT_TRUE(WriteOutput(folder + "/a.txt", kText, error)) << error;
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(WriteOutput(folder + "/b.txt", kText, error)) << error;
    EXPECT_EQ(Contents(folder + "/b.txt"), kText);
}

// The link stays a link; the file it leads to is replaced in its own
// folder, and no temporary name is left in either folder.
TEST(PendingFile, ALinkToAFileReplacesThatFileInItsFolder) {
    const Folder dir;
    fs::create_directories(dir / "files");
    fs::create_directories(dir / "links");
    std::ofstream(dir / "files/real.txt") << "older";
    ASSERT_EQ(::symlink("../files/real.txt", (dir / "links/first").c_str()), 0);
    ASSERT_EQ(::symlink("first", (dir / "links/second").c_str()), 0);
    std::string error;
    ASSERT_TRUE(WriteOutput(dir / "links/second", kText, error)) << error;
    EXPECT_EQ(Contents(dir / "files/real.txt"), kText);
    EXPECT_EQ(fs::read_symlink(dir / "links/second"), "first");
    EXPECT_EQ(fs::read_symlink(dir / "links/first"), "../files/real.txt");
    EXPECT_EQ(TypeOf(dir / "files/real.txt", false), S_IFREG);
    EXPECT_EQ(fs::directory_iterator(dir / "files")->path().filename(), "real.txt");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "files"), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "links"), fs::directory_iterator()), 2);
}

// Writing through the link would create a file wherever it points.
TEST(PendingFile, ADanglingLinkIsRefusedAndNothingIsCreated) {
    const Folder dir;
    const std::string link = dir / "out.txt";
    ASSERT_EQ(::symlink("missing/target.txt", link.c_str()), 0);
    std::string error;
    EXPECT_FALSE(WriteOutput(link, kText, error));
    EXPECT_THAT(error, HasSubstr("'" + link + "'"));
    EXPECT_THAT(error, HasSubstr("does not exist"));
    EXPECT_EQ(dir.Names(), std::set<std::string>{"out.txt"});
    EXPECT_EQ(TypeOf(link, false), S_IFLNK);
}

// The temporary name beside an output is longer than the output's own; it
// must fit wherever the output's name fits, however often it is replaced.
TEST(PendingFile, ReplacesOutputsWithTheLongestNamesAgainAndAgain) {
    const Folder dir;
    const std::string ascii(255, 'a');
    // 254 bytes of two-byte characters: shortened, the temporary name must
    // not end in half a character.
    std::string twoByte;
    while (twoByte.size() < 254) twoByte += "\xC3\xA9";
    for (const std::string& name : {ascii, twoByte}) {
        const std::string out = dir / name;
        for (int round = 0; round < 3; ++round) {
            std::string error;
            ASSERT_TRUE(WriteOutput(out, kText + std::to_string(round), error))
                << "round " << round << ": " << error;
        }
        EXPECT_EQ(Contents(out), kText + "2");
    }
    EXPECT_EQ(dir.Names(), (std::set<std::string>{ascii, twoByte}));
}

struct LookCase {
    const char* name;
    // Makes what the output path holds, given the folder; returns the path.
    std::function<std::string(const Folder& dir)> make;
    bool isInput;      // leads to the input file, dir/"input"
    bool newerThanIt;  // a regular file no older than the input
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class PendingFileLook : public ::testing::TestWithParam<LookCase> {};

// What Look tells of an output before anything is written: whether it is
// the input (through its links) and whether it is a regular file at least
// as new as the input; and it changes nothing.
TEST_P(PendingFileLook, TellsTheInputAndTheAgeApart) {
    const Folder dir;
    const std::string input = dir / "input";
    std::ofstream(input) << "input";
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), old, 0), 0);
    struct stat in {};
    ASSERT_EQ(::stat(input.c_str(), &in), 0);
    const std::string path = GetParam().make(dir);
    const std::set<std::string> before = dir.Names();

    convert::PendingFile pending;
    pending.Look(path);
    EXPECT_EQ(pending.IsFile(in.st_dev, in.st_ino), GetParam().isInput);
    EXPECT_EQ(pending.IsRegularSince(in.st_mtim.tv_sec, in.st_mtim.tv_nsec),
              GetParam().newerThanIt);
    EXPECT_EQ(dir.Names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PendingFileLook,
    ::testing::Values(
        LookCase{"Nothing", [](const Folder& d) { return d / "new/out.txt"; }, false, false},
        LookCase{"NewerFile",
                 [](const Folder& d) {
                     std::ofstream(d / "out.txt") << "x";
                     return d / "out.txt";
                 },
                 false, true},
        LookCase{"OlderFile",
                 [](const Folder& d) {
                     std::ofstream(d / "out.txt") << "x";
                     const struct timespec older[2] = {{999999999, 0}, {999999999, 0}};
                     EXPECT_EQ(::utimensat(AT_FDCWD, (d / "out.txt").c_str(), older, 0), 0);
                     return d / "out.txt";
                 },
                 false, false},
        LookCase{"LinkToANewerFile",
                 [](const Folder& d) {
                     std::ofstream(d / "real.txt") << "x";
                     EXPECT_EQ(::symlink("real.txt", (d / "out.txt").c_str()), 0);
                     return d / "out.txt";
                 },
                 false, true},
        LookCase{"TheInput", [](const Folder& d) { return d / "input"; }, true, true},
        LookCase{"LinkToTheInput",
                 [](const Folder& d) {
                     EXPECT_EQ(::symlink("input", (d / "out.txt").c_str()), 0);
                     return d / "out.txt";
                 },
                 true, true},
        LookCase{"HardLinkOfTheInput",
                 [](const Folder& d) {
                     EXPECT_EQ(::link((d / "input").c_str(), (d / "out.txt").c_str()), 0);
                     return d / "out.txt";
                 },
                 true, true},
        LookCase{"DanglingLink",
                 [](const Folder& d) {
                     EXPECT_EQ(::symlink("missing", (d / "out.txt").c_str()), 0);
                     return d / "out.txt";
                 },
                 false, false},
        LookCase{"Device", [](const Folder&) { return std::string("/dev/null"); }, false, false}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::converttest
