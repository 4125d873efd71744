// An output file that a reader sees only once complete, and that never
// replaces anything but a regular file.
//
// What the output path holds decides how it is written:
// - nothing: the file is created unnamed (O_TMPFILE) in the folder of the
//   path and linked there at Commit; an unnamed file vanishes by itself
//   when the process ends, however it ends;
// - a regular file: a new file is written beside it and renamed over it at
//   Commit, so a reader sees the old output or the new one, never a part;
// - a symbolic link that leads to a regular file: the same, for the file
//   the link leads to, in that file's folder; the link stays as it is;
// - anything else (a device, a FIFO, a socket, or any of these behind a
//   link, such as /dev/stdout or /dev/null): opened and written in place,
//   never replaced;
// - a symbolic link that leads nowhere: refused, since writing through it
//   would create a file wherever the link points.
// The unnamed file is linked by its descriptor where the kernel permits,
// else through /proc/self/fd. An output replaced gets a temporary name for
// the instant between that link and the rename over it, watched all along
// (temporary_names.h: a signal never finds it; the keeper removes it where
// the process is killed in that instant).
// Where unnamed files are not available (or cannot be linked: no /proc and
// AT_EMPTY_PATH refused), the new file gets a temporary name
// ".<name>.XXXXXX" (shortened to fit the folder's longest name) and is
// renamed into place; such a name is removed when the PendingFile goes
// without Commit, on a signal, and by the keeper when the process is killed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "convert/temporary_names.h"

namespace fft::convert {

class PendingFile {
   public:
    // What an output path holds, through its links: nothing, a regular
    // file, another node (written in place), a link that leads nowhere, or
    // something that cannot be looked at.
    enum class Found { kNothing, kRegular, kOther, kDangling, kError };

    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Looks at what path holds now, following its links, and changes
    // nothing; Create then prepares the output for what was found.
    void Look(const std::string& path);
    // After Look: whether the output, through its links, is the file with
    // this device and inode (it would be written over).
    bool IsFile(uint64_t device, uint64_t inode) const;
    // After Look: whether the output, through its links, is a regular file
    // last modified no earlier than the moment given.
    bool IsRegularSince(int64_t seconds, int64_t nanoseconds) const;
    // Prepares the output that Look found: creates the folders up to a new
    // path and the file, with permissions 0666 less the umask, or opens the
    // node written in place. On failure returns false with a one-line
    // reason naming the path, and errno set to the reason's.
    bool Create(std::string& error);
    // Look, then Create.
    bool Create(const std::string& path, std::string& error);
    std::FILE* file() const { return file_; }
    // Closes the file and puts it in place, replacing a regular file there;
    // on failure false with the reason, and errno set to its.
    bool Commit(std::string& error);

   private:
    // Runs make on free temporary names beside target_ until it creates a
    // file or link there (false with errno EEXIST: try another name);
    // returns the name made, or "" with errno set. Call under a CleanupHold.
    std::string AtTemporaryName(const std::function<bool(const std::string&)>& make) const;
    // Opens path_ for writing in place; procLink is the link procfs serves
    // that path_ leads through, or "".
    bool OpenInPlace(const std::string& procLink, std::string& error);
    void Forget();
    // Creates the file under a temporary name beside target_, watched for
    // the signal clean-up (temp_, watch_); its descriptor, or -1 with errno.
    int CreateNamed();
    // Commit of an unnamed file: links it at target_, replacing what is
    // there. False with errno set; unlinkable says no way to link it is
    // open to this process.
    bool LinkInPlace(bool& unlinkable);
    // The new file's stream, with a buffer of its own: stdio would ask the
    // file for its block size before the first write.
    bool OpenStream(int fd);

    Found found_ = Found::kError;
    std::string at_;           // where the links lead (kRegular, kDangling, kOther through procfs)
    int lookError_ = 0;        // for kError
    bool procLink_ = false;    // kOther reached through a link that procfs serves (at_)
    bool identified_ = false;  // the node's identity and time below are known
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t modifiedSeconds_ = 0;
    int64_t modifiedNanoseconds_ = 0;
    char buffer_[8192];

    std::string path_;    // as given, for messages
    std::string target_;  // the file written or replaced: path_, or where its links lead
    std::string temp_;    // the temporary name, when the file has one
    int watch_ = -1;      // temp_'s handle for the signal clean-up
    bool unnamed_ = false;
    bool inPlace_ = false;
    std::FILE* file_ = nullptr;
};

}  // namespace fft::convert
