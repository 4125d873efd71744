// A HostFile over a real file: the POSIX file object the reference host hands
// to the module's stream.
//
// The module's routines reach the record through HostFileAdapter. Reads use
// pread at a position the record tracks itself (64 bits wide); seek and
// seek64 only set that position, tell reports its low 32 bits and tell64
// all 64. The file descriptor is never moved, so the module's view of the
// position is exactly the tracked one.
//
// Sample() reads the start of the file once for recognition and keeps it:
// the module's reads inside it are served from memory, and when its reading
// met the end of the file, a read past it ends the document without asking
// the file again. A file that grows meanwhile is told by ChangedSinceOpen,
// so its conversion never passes for complete.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "fftfilter.h"
#include "host/host_file_adapter.h"

namespace fft::host {

// How often the module called each routine; lets tests see which path the
// module's stream took.
struct HostFileCalls {
    uint64_t read = 0;
    uint64_t seek = 0;
    uint64_t tell = 0;
    uint64_t getInfo = 0;
    uint64_t seek64 = 0;
    uint64_t tell64 = 0;
};

class PosixHostFile : public HostFileAdapter<PosixHostFile> {
   public:
    // Opens path, which must be a regular file, read-only. offer64Bit:
    // whether getInfo(0x18) answers 0 and seek64/tell64 are present; without
    // them the module positions the file with seek and tell only. On failure
    // returns null and sets error to "cannot open 'NAME': <reason>", where
    // NAME is name, or path when name is empty; a directory gives "Is a
    // directory", any other file that is not regular "not a regular file".
    static std::unique_ptr<PosixHostFile> Open(const std::string& path, bool offer64Bit,
                                               std::string& error, const std::string& name = "");

    ~PosixHostFile();  // closes the descriptor
    PosixHostFile(const PosixHostFile&) = delete;
    PosixHostFile& operator=(const PosixHostFile&) = delete;

    uint64_t position() const { return position_; }
    const HostFileCalls& calls() const { return calls_; }
    // The file's size when it was opened.
    uint64_t size() const { return size_; }
    // Its device, inode and modification time when it was opened.
    uint64_t device() const { return device_; }
    uint64_t inode() const { return inode_; }
    int64_t modifiedSeconds() const { return modifiedSeconds_; }
    int64_t modifiedNanoseconds() const { return modifiedNanoseconds_; }
    // The first limit bytes of the file (all of it when shorter), read once
    // and kept for the module's reads, which go on from position 0 as
    // before. False, with readError() set, when the file cannot be read.
    // The module's routines are not called, so calls() counts only theirs.
    bool Sample(size_t limit, std::span<const uint8_t>& bytes);
    // Whether the sample holds the whole file: its reading met the end.
    bool sampledWhole() const { return sampledWhole_; }
    // Whether path names this same file (device and inode).
    bool IsAt(const std::string& path) const;
    // Whether the file changed since it was opened, as far as can be told
    // without reading it again: its size or modification time is no longer
    // the one it had, or the path it was opened by no longer names it
    // (replaced, moved away or removed). A document read while its file
    // changed may mix old and new bytes or end early, so its conversion
    // must not pass for complete. The change time is left out on purpose:
    // chmod, chown and a new hard link change it, not the contents.
    bool ChangedSinceOpen() const;
    // errno of the first read that failed, 0 if none did. The module takes
    // a failed read for the end of the document, so only the host can tell
    // a damaged medium from a short file.
    int readError() const { return readError_; }

   private:
    friend HostFileAdapter<PosixHostFile>;

    PosixHostFile(int fd, bool offer64Bit, std::string path);

    // Whether a read that asked for asked bytes and got got, reaching the
    // offset reached, met the end of the file: it came back short exactly
    // at the size the file had when it was opened. One more read would
    // find nothing; a file that grew or changed meanwhile is told by
    // ChangedSinceOpen. Where the size is wrong (a file of /proc shows 0)
    // a short read ends elsewhere, and reading goes on to the read of 0
    // bytes.
    bool EndsAtOpenSize(uint64_t reached, size_t got, size_t asked) const {
        return got < asked && reached == size_;
    }
    // The module's routines (HostFileAdapter), each counted in calls_.
    int32_t Read(void* buffer, uint32_t size, uint32_t* filled);
    // The seeks set the tracked position, from origin 0 only (else EINVAL).
    int32_t Seek(uint32_t origin, uint32_t offset);
    int32_t Tell(uint32_t* offset);
    // 0 for FFT_HOSTFILE_INFO_64BIT where the 64-bit routines are offered.
    int32_t GetInfo(uint32_t code, void* info);
    int32_t Seek64(uint32_t origin, uint32_t low, uint32_t high);
    int32_t Tell64(uint64_t* offset);

    int fd_ = -1;
    bool offer64Bit_ = false;
    uint64_t position_ = 0;
    HostFileCalls calls_{};
    // The file's first sampled_ bytes, owned.
    uint8_t* sample_ = nullptr;
    uint64_t sampled_ = 0;
    bool sampledWhole_ = false;  // the sample ends where the file ended
    int readError_ = 0;
    uint64_t size_ = 0;
    uint64_t device_ = 0;
    uint64_t inode_ = 0;
    int64_t modifiedSeconds_ = 0;
    int64_t modifiedNanoseconds_ = 0;
    std::string path_;  // as opened, for ChangedSinceOpen
};

}  // namespace fft::host
