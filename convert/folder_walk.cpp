#include "convert/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

namespace fft::convert {
namespace {

bool Matches(const char* name, const std::vector<std::string>& globs) {
    return std::any_of(globs.begin(), globs.end(), [&](const std::string& glob) {
        return ::fnmatch(glob.c_str(), name, FNM_CASEFOLD) == 0;
    });
}

std::string Join(const std::string& folder, const char* name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string CannotRead(const std::string& folder, int error) {
    return "cannot read the folder '" + folder + "': " + std::strerror(error);
}

// The walk: folders still to read, and every folder met so far by identity.
class Walk {
   public:
    Walk(const std::vector<std::string>& globs, const std::optional<FolderId>& skip,
         WalkLeftOut* leftOut)
        : globs_(globs), leftOut_(leftOut) {
        if (skip) seen_.insert({skip->device, skip->inode});
    }

    std::vector<WalkedFile> Run(const std::string& root) {
        struct stat info {};
        if (::stat(root.c_str(), &info) != 0) {
            found_.push_back({root, CannotRead(root, errno)});
            return std::move(found_);
        }
        // The root is walked even when it is the output folder itself: only
        // a subfolder that is the output folder is left out.
        seen_.insert({info.st_dev, info.st_ino});
        pending_.push_back(root);
        while (!pending_.empty()) {
            const std::string folder = std::move(pending_.back());
            pending_.pop_back();
            Read(folder);
        }
        std::sort(found_.begin(), found_.end(),
                  [](const WalkedFile& a, const WalkedFile& b) { return a.path < b.path; });
        return std::move(found_);
    }

   private:
    // Lists folder, keeping its matching files and queueing its subfolders.
    // The folder is closed before its subfolders are read, so a deep tree
    // holds no descriptor per level.
    void Read(const std::string& folder) {
        int fd;
        do {
            fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
        if (dir == nullptr) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            found_.push_back({folder, CannotRead(folder, error)});
            return;
        }
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) found_.push_back({folder, CannotRead(folder, errno)});
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            Take(::dirfd(dir), folder, name, entry->d_type);
        }
        ::closedir(dir);
    }

    void Take(int dirFd, const std::string& folder, const char* name, unsigned char type) {
        if (type == DT_REG) {
            if (Matches(name, globs_)) {
                found_.push_back({Join(folder, name), {}});
            } else {
                LeaveOut(folder, name);
            }
            return;
        }
        // A link is only ever taken as a file, so its name must match.
        if (type == DT_LNK && !Matches(name, globs_)) return;
        if (type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return;
        // Looked at through the link itself first: a link to a folder is
        // never followed.
        struct stat info {};
        if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        if (S_ISDIR(info.st_mode)) {
            if (seen_.insert({info.st_dev, info.st_ino}).second) {
                pending_.push_back(Join(folder, name));
            }
            return;
        }
        if (!Matches(name, globs_)) {
            if (S_ISREG(info.st_mode)) LeaveOut(folder, name);
            return;
        }
        // A link to a regular file is an input; a link to anything else (a
        // folder, a device, nothing) is not. A link that loops, to itself or
        // through others, leads to nothing either, but is a fault in the
        // tree rather than a link to something else: it is reported, as
        // find(1) reports it.
        if (S_ISLNK(info.st_mode) && ::fstatat(dirFd, name, &info, 0) != 0) {
            if (errno == ELOOP) {
                const std::string path = Join(folder, name);
                found_.push_back(
                    {path, "cannot follow the link '" + path + "': " + std::strerror(ELOOP)});
            }
            return;
        }
        if (S_ISREG(info.st_mode)) found_.push_back({Join(folder, name), {}});
    }

    // Counts a regular file whose name matches no glob, keeping the first
    // such path in byte order.
    void LeaveOut(const std::string& folder, const char* name) {
        if (leftOut_ == nullptr) return;
        std::string path = Join(folder, name);
        if (leftOut_->count++ == 0 || path < leftOut_->first) leftOut_->first = std::move(path);
    }

    const std::vector<std::string>& globs_;
    WalkLeftOut* leftOut_;
    std::set<std::pair<uint64_t, uint64_t>> seen_;  // folders met: device, inode
    std::vector<std::string> pending_;
    std::vector<WalkedFile> found_;
};

}  // namespace

std::optional<FolderId> FolderIdOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
    return FolderId{info.st_dev, info.st_ino};
}

std::vector<WalkedFile> WalkFolder(const std::string& root, const std::vector<std::string>& globs,
                                   const std::optional<FolderId>& skip, WalkLeftOut* leftOut) {
    return Walk(globs, skip, leftOut).Run(root);
}

}  // namespace fft::convert
