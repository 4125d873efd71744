// An output file written under a temporary name beside its final path and
// renamed into place only once complete, so that a reader never sees a
// partial output.
//
// The temporary name is ".<name>.XXXXXX" in the same folder (so the rename
// stays on one file system). It is removed when the PendingFile goes
// without Commit, and also when the process is ended by SIGINT, SIGTERM,
// SIGHUP or SIGPIPE: InstallCleanupHandlers registers handlers that remove
// every temporary file still pending and then end the process with the
// same signal. Only SIGKILL or a crash can leave one behind.
#pragma once

#include <cstdio>
#include <string>

namespace fft::host {

// Installs the signal handlers; call once, before any PendingFile.
void InstallCleanupHandlers();

// Has the signal handlers remove path too (it must stay valid until
// Unwatch); returns a handle for Unwatch, -1 when the table is full.
int WatchTemporary(const char* path);
void UnwatchTemporary(int handle);

class PendingFile {
   public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Creates the folders up to path and the temporary file. On failure
    // returns false with a one-line reason naming path.
    bool Create(const std::string& path, std::string& error);
    std::FILE* file() const { return file_; }
    // Gives the file mode permissions, closes it and renames it to path.
    bool Commit(unsigned mode, std::string& error);

   private:
    void Forget();

    std::string path_;
    std::string temp_;
    int slot_ = -1;  // in the table the signal handlers clean up
    std::FILE* file_ = nullptr;
};

}  // namespace fft::host
