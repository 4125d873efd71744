// The files that a folder given as an input stands for when it is walked:
// every regular file below it whose name matches one of the patterns,
// sorted by path.
//
// Subfolders are walked whatever their names; symbolic links to folders are
// not followed, and a folder reached again (a bind mount of one of its
// parents) is not walked again, so a walk always ends. A symbolic link to a
// regular file is taken like the file, under the link's own path. A folder
// that cannot be read, and a link whose name matches but that loops
// (ELOOP), is one entry holding the reason, at its place in the order, and
// the walk goes on with the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fft::convert {

struct WalkedFile {
    std::string path;   // root joined with the path below it
    std::string error;  // not empty: the folder or link at path is a failure: the line
};

// The regular files a walk met whose names match no pattern.
struct WalkLeftOut {
    size_t count = 0;
    std::string first;  // the first of them in byte order of their paths
};

// A folder's identity, so that a walk can leave one out.
struct FolderId {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// The identity of the folder at path, if path names one (following links).
std::optional<FolderId> FolderIdOf(const std::string& path);

// Walks root (a folder) and returns its files whose name matches one of
// globs (fnmatch patterns matched against the name alone, ignoring case), in
// byte order of their paths, as LC_ALL=C sort orders them. A subfolder that is
// the folder skip (the output folder) is not walked. The regular files that
// match no glob are added to leftOut, when given.
std::vector<WalkedFile> WalkFolder(const std::string& root, const std::vector<std::string>& globs,
                                   const std::optional<FolderId>& skip = std::nullopt,
                                   WalkLeftOut* leftOut = nullptr);

}  // namespace fft::convert
