// Shared pieces of the integration tests: paths of the built artefacts,
// temporary files, running fftconv, and a longer generated document.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fft::integration {

// Set by the build (CMake compile definitions).
inline const std::string kModulePath = FFT_MODULE_PATH;
inline const std::string kUtilityPath = FFT_UT_PATH;
inline const std::string kFftconvPath = FFTCONV_PATH;
inline const std::string kSamplePath = FFT_SAMPLE_PATH;

// A file in the test's temporary directory, removed again on destruction.
class TempFile {
   public:
    explicit TempFile(const std::vector<uint8_t>& bytes);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
std::vector<std::string> Lines(const std::string& text);

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// How RunProgram connects the program.
struct ProgramIo {
    std::string stdoutPath;  // stdout goes here when given (out stays empty)
    std::string stdinPath;   // stdin comes from here; else from /dev/null
    int uid = -1;            // run as this user and group id (when root)
};

// Runs program with args (argv[1] on); stdout goes to stdoutPath when given.
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stdoutPath = "");
ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const ProgramIo& io);

// Starts program with args (argv[1] on) on the given descriptors for
// stdin, stdout and stderr, as user and group uid when uid >= 0; returns
// its pid (or -1) without waiting for it.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, int in,
                   int out, int err, int uid = -1);

// A fresh empty folder under the test's temporary directory, removed with
// everything in it on destruction.
class TempDir {
   public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes bytes to path()/relative, creating folders as needed; returns
    // the full path.
    std::string Put(const std::string& relative, const std::vector<uint8_t>& bytes) const;

   private:
    std::string path_;
};

// The bytes of a file as a vector.
std::vector<uint8_t> ReadBytes(const std::string& path);

// A document of several kilobytes: a tab-stop definition at the start and a
// second one halfway, and paragraphs with text, blanks, tabs, indent tabs,
// superscript, font, attribute, alignment and line-spacing changes, ended
// alternately by carriage returns and required new lines. Formatting that
// is switched on in one paragraph stays on across later breaks, so a read
// resumed at a break has state to restore.
std::vector<uint8_t> LongDocument();

}  // namespace fft::integration
