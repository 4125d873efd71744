/*
 * Builds input documents and runs the programs under test as child processes. Inputs reach a child
 * through temporary files or directories that their owning objects delete. RunProgram opens the
 * child's three streams, StartProgram forks and executes, and the parent then waits and reads the
 * captured output back from files. The byte builders at the top serve LongDocument, which
 * assembles a long EBCDIC document mixing many controls.
 */
#include "helpers.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace fft::integration {
namespace {

// The process id separates test processes running at once, and the atomic counter separates calls
// within one process. Only a name is made here; the caller creates the file.
std::string UniquePath(const char* stem) {
    static std::atomic<int> counter{0};
    return ::testing::TempDir() + "/" + stem + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter++);
}

// Taking int lets callers pass computed values without narrowing errors; only the low 8 bits of
// each are kept.
void Append(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}

// EBCDIC (code page 037) for the letters, digits and space used below.
uint8_t Ebcdic(char c) {
    // EBCDIC letters are not contiguous: 'i' is 0x89 but 'j' is 0x91, so each run needs its own
    // base. Capitals after 'I' have no branch and throw.
    if (c >= 'a' && c <= 'i') return static_cast<uint8_t>(0x81 + (c - 'a'));
    if (c >= 'j' && c <= 'r') return static_cast<uint8_t>(0x91 + (c - 'j'));
    if (c >= 's' && c <= 'z') return static_cast<uint8_t>(0xA2 + (c - 's'));
    if (c >= 'A' && c <= 'I') return static_cast<uint8_t>(0xC1 + (c - 'A'));
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(0xF0 + (c - '0'));
    if (c == ' ') return 0x40;
    throw std::invalid_argument("no EBCDIC code here for this character");
}

void Text(std::vector<uint8_t>& out, const std::string& s) {
    for (char c : s) out.push_back(Ebcdic(c));
}

}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& bytes) : path_(UniquePath("fft")) {
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path_);
}

TempFile::~TempFile() { std::remove(path_.c_str()); }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A final newline adds no empty entry: "a\nb\n" and "a\nb" both give two lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdoutPath) {
    ProgramIo io;
    io.stdoutPath = stdoutPath;
    return RunProgram(program, args, io);
}

// Returns the child's pid, or -1 if fork fails. The caller keeps its descriptors and must reap the
// child. Setup failures show up as exit codes: 126 for redirection, 125 for changing user, 127 for
// a failed exec.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, int in,
                   int out, int err, int uid) {
    std::vector<std::string> argvStrings{program};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argvStrings, so it must not grow after this loop.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        // Groups and gid must change before setuid, since giving up root removes the right to
        // change them. The uid doubles as the gid, and a negative uid keeps the current user.
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
                         ::setuid(static_cast<uid_t>(uid)) != 0)) {
            ::_exit(125);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramIo& io) {
    // Output goes to files rather than pipes, so a child that writes a lot to both streams cannot
    // block while the parent waits.
    const std::string& stdoutPath = io.stdoutPath;
    const std::string outPath = stdoutPath.empty() ? UniquePath("out") : stdoutPath;
    const std::string errPath = UniquePath("err");
    // All three are opened before any change of user, so a child under another uid can still use
    // them. O_CLOEXEC drops the originals at exec, while the dup2 copies stay open.
    const int in =
        ::open(io.stdinPath.empty() ? "/dev/null" : io.stdinPath.c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t pid =
        in >= 0 && out >= 0 && err >= 0 ? StartProgram(program, args, in, out, err, io.uid) : -1;
    for (const int fd : {in, out, err}) {
        if (fd >= 0) ::close(fd);
    }
    ProcessResult result;
    int status = 0;
    // The pid check matters because waitpid(-1) would wait for any child. A child killed by a
    // signal, or never started, leaves exitCode at its initial value.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    // With a caller's stdoutPath the file is kept and result.out is not filled.
    if (stdoutPath.empty()) {
        result.out = ReadFile(outPath);
        std::remove(outPath.c_str());
    }
    result.err = ReadFile(errPath);
    std::remove(errPath.c_str());
    return result;
}

// In each 0x2B sequence the third byte counts itself and what follows: 0x09 in the first one
// covers nine bytes. The differing periods below make the controls overlap in changing
// combinations.
std::vector<uint8_t> LongDocument() {
    std::vector<uint8_t> doc;
    // Stops at columns 8 and 17 (units 0, positions 9 and 18).
    Append(doc, {0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x12});
    for (int i = 0; i < 120; ++i) {
        if (i == 60) {
            // A second definition halfway: stops at columns 4, 12 and 24.
            Append(doc, {0x2B, 0xD2, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x00, 0x0D, 0x04,
                         0x00, 0x19});
        }
        if (i % 7 == 1) Append(doc, {0x2B, 0xD1, 0x02, 0x8A});              // attribute 2 on
        if (i % 7 == 4) Append(doc, {0x2B, 0xD1, 0x02, 0x8E});              // and off
        // The last on falls at i = 119 with no off after it, so attribute 4 is still on at the
        // end.
        if (i % 9 == 2) Append(doc, {0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00});  // attribute 4 on
        if (i % 9 == 6) Append(doc, {0x2B, 0xD4, 0x02, 0x0E});              // and off
        if (i % 5 == 0) {
            // Font i, height 6 * (10 + i).
            const int height = 6 * (10 + i);
            // The height is stored high byte first: i = 35 gives 270, written as 0x01, 0x0E.
            Append(doc, {0x2B, 0xD1, 0x07, 0x05, 0x00, i, height >> 8, height & 0xFF, 0x00});
        }
        if (i % 11 == 3) Append(doc, {0x2B, 0xD2, 0x04, 0x15, 0x01, i});    // line spacing
        if (i % 6 == 5) Append(doc, {0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64});  // justified
        if (i % 4 == 2) doc.push_back(0x39);                                // indent tab
        Text(doc, "para " + std::to_string(i) + "  has");
        doc.push_back(0x05);
        Text(doc, "a tab");
        if (i % 3 == 0) {
            doc.push_back(0x09);  // superscript, left open at the break
            Text(doc, "2");
        }
        doc.push_back(0x15);  // line end
        Text(doc, "and a second line ");
        doc.push_back(i % 2 == 0 ? 0x0D : 0x06);
    }
    // The closing text has no paragraph end after it.
    Text(doc, "end");
    return doc;
}

}  // namespace fft::integration

namespace fft::integration {

TempDir::TempDir() {
    std::string pattern = ::testing::TempDir() + "/fftdir.XXXXXX";
    // mkdtemp rewrites the X characters in place, so pattern must be writable. On failure path_ is
    // not assigned, which the destructor checks for.
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing a filesystem error out of the
    // destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Put(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // its path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadFile(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

}  // namespace fft::integration
