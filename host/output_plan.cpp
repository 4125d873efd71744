#include "output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <unordered_map>
#include <unordered_set>

namespace fft::host {
namespace fs = std::filesystem;

namespace {

// The folder part of an absolute, normal path: up to its last '/', which
// stays ("/a/b.fft" -> "/a/", "/b.fft" -> "/").
std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == path.npos ? std::string_view() : path.substr(0, slash + 1);
}

// The longest leading run of whole folders that a and b share, each ending
// in '/'.
std::string_view SharedFolders(std::string_view a, std::string_view b) {
    size_t n = 0;
    const size_t limit = std::min(a.size(), b.size());
    size_t lastSlash = 0;
    while (n < limit && a[n] == b[n]) {
        if (a[n] == '/') lastSlash = n + 1;
        ++n;
    }
    return a.substr(0, lastSlash);
}

// name with its last extension replaced: "a.fft" -> "a.txt", "a" -> "a.txt",
// ".notes" -> ".notes.txt" (a leading dot starts no extension).
std::string ReplaceExtension(std::string_view relative, std::string_view extension) {
    const size_t slash = relative.rfind('/');
    const size_t nameStart = slash == relative.npos ? 0 : slash + 1;
    const size_t dot = relative.rfind('.');
    std::string out(relative);
    if (dot != relative.npos && dot > nameStart) out.resize(dot);
    out += extension;
    return out;
}

// path made absolute against cwd and normal ("a/./b/../c" -> "<cwd>/a/c").
std::string AbsoluteNormal(const std::string& path, const std::string& cwd) {
    fs::path absolute = path.empty() || path[0] != '/' ? fs::path(cwd) / path : fs::path(path);
    return absolute.lexically_normal().string();
}

// The current folder ("/" when it cannot be told).
std::string CurrentFolder() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? std::string("/") : cwd.string();
}

}  // namespace

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<PlannedOutput> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                                const std::string& directory,
                                                std::string_view extension) {
    const std::string cwd = CurrentFolder();
    std::vector<std::string> kept;      // the inputs, repeats dropped
    std::vector<std::string> absolute;  // of each kept input; "" for standard input
    std::unordered_set<std::string> seen;
    for (const std::string& input : inputs) {
        std::string path = input == "-" ? std::string() : AbsoluteNormal(input, cwd);
        if (!seen.insert(path).second) continue;
        kept.push_back(input);
        absolute.push_back(std::move(path));
    }

    // A folder given as an input has no output, so it does not widen the
    // common folder.
    std::optional<std::string_view> common;
    for (int pass = 0; pass < 2 && !common; ++pass) {
        for (const std::string& path : absolute) {
            if (path.empty() || (pass == 0 && IsDirectory(path))) continue;
            common = common ? SharedFolders(*common, FolderOf(path)) : FolderOf(path);
        }
    }
    const size_t prefix = common ? common->size() : 0;

    // Relative names, first with the extension replaced.
    std::vector<std::string> relative;
    std::vector<std::string> named;
    std::unordered_map<std::string, int> uses;
    relative.reserve(kept.size());
    named.reserve(kept.size());
    for (const std::string& path : absolute) {
        std::string rel;
        if (path.empty()) {
            rel = "stdin";
        } else if (path.compare(0, prefix, *common) == 0 && path.size() > prefix) {
            rel = path.substr(prefix);
        } else {
            // A folder input above the common folder: it gets no output, but
            // a name all the same.
            rel = fs::path(path).filename().string();
        }
        named.push_back(ReplaceExtension(rel, extension));
        relative.push_back(rel);
        ++uses[named.back()];
    }
    std::string base = directory;
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<PlannedOutput> plan;
    plan.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        plan.push_back({kept[i], base + (uses[named[i]] > 1 ? relative[i] + std::string(extension)
                                                            : named[i])});
    }
    return plan;
}

}  // namespace fft::host
