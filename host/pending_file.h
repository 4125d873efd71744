// An output file written without a name and given its final path only once
// complete, so that a reader never sees a partial output.
//
// Where the file system allows it the file is created unnamed (O_TMPFILE)
// in the folder of its final path and linked there at Commit: an unnamed
// file vanishes by itself when the process ends, however it ends, and a
// new output costs the folder a single change. Elsewhere, or when an older
// file already has the name, a temporary name ".<name>.XXXXXX" in the same
// folder is used and renamed over the final path. Such a name is removed
// when the PendingFile goes without Commit, and also when the process is
// ended by SIGINT, SIGTERM, SIGHUP or SIGPIPE: InstallCleanupHandlers
// registers handlers that remove every temporary name still pending and
// then end the process with the same signal.
#pragma once

#include <cstdio>
#include <functional>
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

    // Creates the folders up to path and the file, with permissions 0666
    // less the umask. On failure returns false with a one-line reason
    // naming path.
    bool Create(const std::string& path, std::string& error);
    std::FILE* file() const { return file_; }
    // Closes the file and puts it at path, replacing what was there.
    bool Commit(std::string& error);

   private:
    // Runs make on free temporary names ("<folder>/.<name>.XXXXXX") until it
    // creates a file or link there (false with errno EEXIST: try another
    // name), and records the name in temp_. False with errno set on
    // failure.
    bool AtTemporaryName(const std::function<bool(const std::string&)>& make);
    void Forget();

    std::string path_;
    std::string folder_;
    std::string temp_;  // the temporary name, when the file has one
    int slot_ = -1;     // in the table the signal handlers clean up
    bool unnamed_ = false;
    std::FILE* file_ = nullptr;
};

}  // namespace fft::host
