#include "convert/output_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "convert/parallel_for.h"

namespace fft::convert {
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

// Whether the components of path from at on are as lexically_normal
// leaves them: none empty (a doubled '/') and none "." or "..". A trailing
// '/' is kept by the normalisation too.
bool NormalFrom(std::string_view path, size_t at) {
    while (at <= path.size()) {
        const size_t end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (part == "." || part == ".." || (part.empty() && end < path.size())) return false;
        at = end + 1;
    }
    return true;
}

// The folder relative paths are taken against, and whether it is normal:
// told once for a whole plan, not again for each of its inputs.
struct WorkingFolder {
    std::string path;
    bool normal = false;
};

WorkingFolder CurrentFolder() {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    // "/" when the current folder cannot be told.
    WorkingFolder folder{ec ? std::string("/") : cwd.string()};
    folder.normal = folder.path[0] == '/' && NormalFrom(folder.path, 1);
    return folder;
}

// path made absolute against cwd and normal ("a/./b/../c" -> "<cwd>/a/c").
std::string AbsoluteNormal(const std::string& path, const WorkingFolder& cwd) {
    // The common case, a path with nothing to normalise, is given back as
    // it is (or joined to a normal working folder): the general
    // normalisation takes a microsecond a path, which a plan of thousands
    // of inputs pays in front of every worker.
    if (!path.empty() && path[0] == '/' && NormalFrom(path, 1)) return path;
    if (!path.empty() && path[0] != '/' && cwd.normal && NormalFrom(path, 0)) {
        return cwd.path.back() == '/' ? cwd.path + path : cwd.path + "/" + path;
    }
    fs::path absolute = path.empty() || path[0] != '/' ? fs::path(cwd.path) / path : fs::path(path);
    return absolute.lexically_normal().string();
}

// name with ASCII letters in lower case: the key two names are compared by.
std::string Folded(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

// A file's device and inode.
using FileIdentity = std::pair<uint64_t, uint64_t>;

// The identity of the regular file that path leads to, following links
// ("-": the file standard input reads); none for anything else. Only a
// regular file is lost when an output replaces it: a device or a FIFO is
// written in place.
std::optional<FileIdentity> RegularFileAt(const std::string& path) {
    struct stat info {};
    const int status = path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    if (status != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// An input as a message names it.
std::string Named(const std::string& input) {
    return input == "-" ? std::string("standard input") : "the input '" + input + "'";
}

// "fdN" when path is "/dev/fd/N" or "/proc/self/fd/N", else empty.
std::string DescriptorName(const std::string& path) {
    for (const std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
        const std::string_view number = std::string_view(path).substr(folder.size());
        if (number.find_first_not_of("0123456789") == number.npos) {
            return "fd" + std::string(number);
        }
    }
    return {};
}

}  // namespace

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::vector<std::string> DistinctOutputNames(const std::vector<std::string>& relativeInputs,
                                             std::string_view extension) {
    const size_t count = relativeInputs.size();
    // 1 and 2: the extension replaced, or the whole name kept where two
    // inputs would meet.
    std::vector<std::string> wanted;
    wanted.reserve(count);
    std::unordered_map<std::string, int> uses;
    for (const std::string& relative : relativeInputs) {
        wanted.push_back(ReplaceExtension(relative, extension));
        ++uses[Folded(wanted.back())];
    }
    for (size_t i = 0; i < count; ++i) {
        if (uses[Folded(wanted[i])] > 1) wanted[i] = relativeInputs[i] + std::string(extension);
    }

    // 3: every name wanted, and every folder the names need, is taken for
    // the numbered names.
    std::unordered_set<std::string> taken;
    std::unordered_set<std::string> folders;
    for (const std::string& name : wanted) {
        const std::string key = Folded(name);
        taken.insert(key);
        for (size_t slash = key.find('/'); slash != key.npos; slash = key.find('/', slash + 1)) {
            folders.insert(key.substr(0, slash));
        }
    }
    std::unordered_set<std::string> given;
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string name = std::move(wanted[i]);
        std::string key = Folded(name);
        if (folders.count(key) != 0 || given.count(key) != 0) {
            // Every wanted name ends in the extension.
            const std::string stem = name.substr(0, name.size() - extension.size());
            for (unsigned n = 2;; ++n) {
                name = stem + "-" + std::to_string(n) + std::string(extension);
                key = Folded(name);
                if (taken.count(key) == 0 && folders.count(key) == 0) break;
            }
            taken.insert(key);
        }
        given.insert(key);
        names.push_back(std::move(name));
    }
    return names;
}

std::vector<bool> OwnOutputNames(const std::vector<std::string>& relativeInputs,
                                 const std::vector<std::string>& names,
                                 std::string_view extension) {
    // How many inputs could be given each name: by the extension replaced,
    // or by the whole name kept (once where both are the same, "memo").
    std::unordered_map<std::string, int> contenders;
    std::vector<std::string> own;
    own.reserve(relativeInputs.size());
    for (const std::string& relative : relativeInputs) {
        own.push_back(Folded(ReplaceExtension(relative, extension)));
        const std::string whole = Folded(relative + std::string(extension));
        ++contenders[own.back()];
        if (whole != own.back()) ++contenders[whole];
    }
    std::vector<bool> owned(relativeInputs.size());
    for (size_t i = 0; i < relativeInputs.size() && i < names.size(); ++i) {
        owned[i] = Folded(names[i]) == own[i] && contenders[own[i]] == 1;
    }
    return owned;
}

std::vector<PlannedOutput> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                                const std::string& directory,
                                                std::string_view extension,
                                                const std::vector<std::string>& walkedFolders,
                                                const std::vector<bool>& folderInputs) {
    const WorkingFolder cwd = CurrentFolder();
    std::vector<std::string> kept;      // the inputs, repeats dropped
    std::vector<std::string> absolute;  // of each kept input; "" for standard input and pipes
    std::vector<std::string> fixed;     // "stdin", "fdN", or "" for a name from the path
    std::vector<bool> isFolder;         // of each kept input
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& input = inputs[i];
        std::string name = input == "-" ? "stdin" : DescriptorName(input);
        std::string path = name.empty() ? AbsoluteNormal(input, cwd) : std::string();
        // A fixed name cannot be a path, which is absolute.
        if (!seen.insert(name.empty() ? path : name).second) continue;
        isFolder.push_back(!path.empty() &&
                           (i < folderInputs.size() ? folderInputs[i] : IsDirectory(path)));
        kept.push_back(input);
        absolute.push_back(std::move(path));
        fixed.push_back(std::move(name));
    }
    std::vector<std::string> walked;  // each walked folder, absolute and normal, ending in '/'
    for (const std::string& folder : walkedFolders) {
        walked.push_back(AbsoluteNormal(folder, cwd));
        if (walked.back().back() != '/') walked.back() += '/';
    }

    // A folder given as an input has no output, so it does not widen the
    // common folder.
    std::optional<std::string_view> common;
    for (int pass = 0; pass < 2 && !common; ++pass) {
        for (size_t i = 0; i < absolute.size(); ++i) {
            const std::string& path = absolute[i];
            if (path.empty() || (pass == 0 && isFolder[i])) continue;
            common = common ? SharedFolders(*common, FolderOf(path)) : FolderOf(path);
        }
    }
    for (const std::string& folder : walked) {
        common = common ? SharedFolders(*common, folder) : std::string_view(folder);
    }
    const size_t prefix = common ? common->size() : 0;

    std::vector<std::string> relative;
    relative.reserve(kept.size());
    for (size_t i = 0; i < absolute.size(); ++i) {
        const std::string& path = absolute[i];
        if (!fixed[i].empty()) {
            relative.push_back(fixed[i]);
        } else if (path.compare(0, prefix, *common) == 0 && path.size() > prefix) {
            relative.push_back(path.substr(prefix));
        } else {
            // A folder input above the common folder: it gets no output, but
            // a name all the same.
            relative.push_back(fs::path(path).filename().string());
        }
    }
    const std::vector<std::string> names = DistinctOutputNames(relative, extension);
    const std::vector<bool> owned = OwnOutputNames(relative, names, extension);
    std::string base = directory;
    if (!base.empty() && base.back() != '/') base += '/';
    std::vector<PlannedOutput> plan;
    plan.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) plan.push_back({kept[i], base + names[i], owned[i]});
    return plan;
}

std::vector<std::string> OutputsThatAreInputs(const std::vector<PlannedOutput>& plan,
                                              unsigned jobs) {
    std::vector<std::string> refusals(plan.size());
    // Most outputs do not exist yet; only when one does can it be an input.
    std::vector<std::optional<FileIdentity>> outputs(plan.size());
    ParallelFor(plan.size(), jobs, [&](size_t i) { outputs[i] = RegularFileAt(plan[i].output); });
    const bool anyExists = std::any_of(outputs.begin(), outputs.end(),
                                       [](const auto& output) { return output.has_value(); });
    if (!anyExists) return refusals;

    // The inputs are looked at on the same threads, then taken in plan
    // order, so that a file several inputs are is told by the first.
    std::vector<std::optional<FileIdentity>> inputFiles(plan.size());
    ParallelFor(plan.size(), jobs, [&](size_t i) { inputFiles[i] = RegularFileAt(plan[i].input); });
    std::map<FileIdentity, size_t> inputs;  // each file, and the first input that is it
    for (size_t i = 0; i < plan.size(); ++i) {
        if (inputFiles[i]) inputs.emplace(*inputFiles[i], i);
    }
    for (size_t i = 0; i < plan.size(); ++i) {
        if (!outputs[i]) continue;
        const auto found = inputs.find(*outputs[i]);
        if (found == inputs.end()) continue;
        const std::string& input = plan[i].input;
        refusals[i] = "cannot convert " +
                      (input == "-" ? std::string("standard input") : "'" + input + "'") +
                      ": its output '" + plan[i].output + "' is " +
                      Named(plan[found->second].input) + (found->second == i ? " itself" : "");
    }
    return refusals;
}

}  // namespace fft::convert
