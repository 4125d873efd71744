#include "convert/pending_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <utility>

#include "formats/output/byte_sink.h"

namespace fft::convert {
namespace {

std::string Reason(const std::string& path) {
    std::string reason = "cannot write '";
    reason += path;
    reason += "': ";
    reason += std::strerror(errno);
    return reason;
}

std::string FolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Whether the link at path is one that procfs serves (/proc/self/fd/N, the
// last step of /dev/stdout): it names an open file, not a path to replace.
bool ServedByProc(const std::string& path) {
    const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct statfs info {};
    const bool proc = ::fstatfs(fd, &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
    ::close(fd);
    return proc;
}

// What an output path holds, following its symbolic links one at a time.
using Found = PendingFile::Found;

struct Examined {
    Found found;
    std::string at;           // where the links lead (for kRegular and kDangling)
    int error = 0;            // for kError
    bool procLink = false;    // kOther reached through a link that procfs serves (at)
    bool identified = false;  // info holds the node's identity and time
    struct stat info {};
};

Examined Examine(const std::string& path) {
    std::string at = path;
    for (int links = 0; links <= 40; ++links) {
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) return {Found::kError, at, errno};
            return {links == 0 ? Found::kNothing : Found::kDangling, at, 0};
        }
        if (!S_ISLNK(info.st_mode)) {
            return {
                S_ISREG(info.st_mode) ? Found::kRegular : Found::kOther, at, 0, false, true, info};
        }
        if (ServedByProc(at)) {
            // The node such a link names is the open file behind it.
            Examined served{Found::kOther, at, 0, true};
            served.identified = ::stat(at.c_str(), &served.info) == 0;
            return served;
        }
        std::string to(static_cast<size_t>(info.st_size) + 1, '\0');
        const ssize_t length = ::readlink(at.c_str(), to.data(), to.size());
        // A link that changed meanwhile (grown past st_size) is an error.
        if (length < 0 || static_cast<size_t>(length) >= to.size()) {
            return {Found::kError, at, length < 0 ? errno : EAGAIN};
        }
        to.resize(static_cast<size_t>(length));
        const std::filesystem::path folder = std::filesystem::path(at).parent_path();
        at = to.front() == '/' || folder.empty() ? to : (folder / to).string();
    }
    return {Found::kError, path, ELOOP};
}

// A socket cannot be opened, only connected to: a stream connection to the
// socket at path, or -1 with errno set.
int ConnectTo(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
        errno = ENXIO;
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path too long for the address is reached through a descriptor of
    // the socket file itself.
    int node = -1;
    std::string name = path;
    if (name.size() >= sizeof address.sun_path) {
        node = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (node < 0) return -1;
        name = "/proc/self/fd/" + std::to_string(node);
    }
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int failure = fd < 0 ? errno : 0;
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failure = errno;
        ::close(fd);
    }
    if (node >= 0) ::close(node);
    errno = failure;
    return failure == 0 ? fd : -1;
}

// The descriptor of this process that path names through procfs
// (/proc/self/fd/N, /dev/stdout), or -1 for any other path.
int OwnDescriptorAt(const std::string& path) {
    if (path.empty()) return -1;
    char* folder = ::realpath(FolderOf(path).c_str(), nullptr);
    if (folder == nullptr) return -1;
    const std::string real = folder;
    std::free(folder);
    const std::string own = "/proc/" + std::to_string(::getpid());
    const bool inOwnTable =
        real == own + "/fd" || (real.rfind(own + "/task/", 0) == 0 && real.size() > 3 &&
                                real.compare(real.size() - 3, 3, "/fd") == 0);
    const std::string name = std::filesystem::path(path).filename().string();
    if (!inOwnTable || name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoi(name.c_str());
}

// What the kernel has shown this process about linking an unnamed file:
// whether it refuses linkat with AT_EMPTY_PATH (it asks for
// CAP_DAC_READ_SEARCH), and whether no way at all is open (no /proc either,
// as in a minimal container), so that later outputs get named files from
// the start.
std::atomic<bool> g_emptyPathRefused{false};
std::atomic<bool> g_unnamedUnlinkable{false};

// Links the unnamed file open at fd under name: through the descriptor
// itself where the kernel permits, else through /proc/self/fd. False with
// errno set; unlinkable then says that neither way is open here.
bool LinkUnnamed(int fd, const std::string& name, bool& unlinkable) {
    unlinkable = false;
    bool refused = false;
    if (!g_emptyPathRefused.load(std::memory_order_relaxed)) {
        if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
        // Refused, or the folder is gone: /proc tells which.
        if (errno != ENOENT && errno != EPERM) return false;
        refused = true;
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (refused) g_emptyPathRefused.store(true, std::memory_order_relaxed);
        return true;
    }
    const int failure = errno;
    if (failure == ENOENT && ::access(self.c_str(), F_OK) != 0) {
        unlinkable = true;
        if (refused) g_emptyPathRefused.store(true, std::memory_order_relaxed);
    }
    errno = failure;
    return false;
}

// Copies the whole of the file open at from into to, as an output's copy
// of a file is made (formats/byte_sink); false with errno set.
bool CopyWhole(int from, int to) {
    struct stat info {};
    if (::fstat(from, &info) != 0) return false;
    formats::DescriptorSink out(to);
    const int error = out.WriteFromFile(from, static_cast<uint64_t>(info.st_size));
    if (error != 0) errno = error;
    return error == 0;
}

std::string RandomSuffix() {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
    std::string suffix(6, ' ');
    for (char& c : suffix) c = kLetters[pick(random)];
    return suffix;
}

}  // namespace

PendingFile::~PendingFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) {
        const CleanupHold hold;
        ::unlink(temp_.c_str());
        Forget();
    }
}

void PendingFile::Forget() {
    UnwatchTemporary(watch_);
    watch_ = -1;
    temp_.clear();
}

void PendingFile::Look(const std::string& path) {
    path_ = path;
    Examined examined = Examine(path);
    found_ = examined.found;
    at_ = std::move(examined.at);
    lookError_ = examined.error;
    procLink_ = examined.procLink;
    const struct stat& info = examined.info;
    identified_ = examined.identified;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    modifiedSeconds_ = info.st_mtim.tv_sec;
    modifiedNanoseconds_ = info.st_mtim.tv_nsec;
}

bool PendingFile::IsFile(uint64_t device, uint64_t inode) const {
    return identified_ && device_ == device && inode_ == inode;
}

bool PendingFile::IsRegularSince(int64_t seconds, int64_t nanoseconds) const {
    if (found_ != Found::kRegular) return false;
    if (modifiedSeconds_ != seconds) return modifiedSeconds_ > seconds;
    return modifiedNanoseconds_ >= nanoseconds;
}

bool PendingFile::Create(const std::string& path, std::string& error) {
    Look(path);
    return Create(error);
}

bool PendingFile::Create(std::string& error) {
    const std::string& path = path_;
    switch (found_) {
        case Found::kError:
            errno = lookError_;
            error = Reason(path);
            return false;
        case Found::kDangling:
            error = "cannot write '" + path + "': it is a symbolic link to '" + at_ +
                    "', which does not exist (not created through the link)";
            errno = ENOENT;
            return false;
        case Found::kOther: return OpenInPlace(procLink_ ? at_ : "", error);
        case Found::kRegular: target_ = at_; break;
        case Found::kNothing: target_ = path; break;
    }
    // Mode 0666 less the umask, like any new file. Readable too, for the
    // copy into a named file where it cannot be linked (Commit).
    const std::string folder = FolderOf(target_);
    const bool unnamedUsable = !g_unnamedUnlinkable.load(std::memory_order_relaxed);
    int fd = -1;
    // An unnamed file, else (no unnamed files here) a named one, watched
    // from its creation on; false with errno ENOENT where the folder is
    // missing.
    const auto open = [&] {
        fd = unnamedUsable ? ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666) : -1;
        if (!unnamedUsable) errno = EOPNOTSUPP;
        unnamed_ = fd >= 0;
        if (!unnamed_ && errno != ENOENT) fd = CreateNamed();
        return fd >= 0;
    };
    if (!open() && errno == ENOENT && found_ == Found::kNothing) {
        // The folder is made when it is missing, every time: a long-lived
        // caller may have removed it or changed its working folder since
        // the last output.
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create folder '" + folder + "': " + ec.message();
            errno = ec.value();
            return false;
        }
        open();
    }
    if (fd < 0) {
        error = Reason(path);
        return false;
    }
    if (!OpenStream(fd)) {
        error = Reason(path);
        ::close(fd);
        return false;
    }
    return true;
}

int PendingFile::CreateNamed() {
    int fd = -1;
    const CleanupHold hold;
    // Watched before it exists, so that no moment leaves it unwatched.
    temp_ = AtTemporaryName([this, &fd](const std::string& name) {
        watch_ = WatchTemporary(name);
        fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return true;
        const int failure = errno;
        UnwatchTemporary(std::exchange(watch_, -1));
        errno = failure;
        return false;
    });
    return temp_.empty() ? -1 : fd;
}

bool PendingFile::OpenStream(int fd) {
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, buffer_, _IOFBF, sizeof buffer_);
    return true;
}

bool PendingFile::OpenInPlace(const std::string& procLink, std::string& error) {
    inPlace_ = true;
    target_ = path_;
    // One of this process's own descriptors (/dev/stdout) is written
    // through a copy of it, which shares its offset and append mode as a
    // shell's redirection set them; reopening would start at offset 0.
    const int own = OwnDescriptorAt(procLink);
    // No O_TRUNC: a device or FIFO has nothing to truncate, and a node that
    // turned into a regular file meanwhile keeps what it held.
    int fd = own >= 0 ? ::fcntl(own, F_DUPFD_CLOEXEC, 0)
                      : ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENXIO) fd = ConnectTo(path_);
    if (fd < 0 || !OpenStream(fd)) {
        error = Reason(path_);
        if (fd >= 0) ::close(fd);
        return false;
    }
    return true;
}

std::string PendingFile::AtTemporaryName(
    const std::function<bool(const std::string&)>& make) const {
    const std::string folder = FolderOf(target_);
    std::string base = std::filesystem::path(target_).filename().string();
    // ".<name>.XXXXXX" must fit wherever the name itself fits: a long name
    // gives up its end, cut before a UTF-8 continuation byte.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t limit = longest > 0 ? static_cast<size_t>(longest) : NAME_MAX;
    const size_t room = limit > 8 ? limit - 8 : 0;
    if (base.size() > room) {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/." + base + "." + RandomSuffix();
        if (make(name)) return name;
        if (errno != EEXIST) return "";
    }
    return "";
}

bool PendingFile::Commit(std::string& error) {
    if (std::fflush(file_) != 0) {
        error = Reason(path_);
        return false;
    }
    bool ok = true;
    if (unnamed_) {
        bool unlinkable = false;
        ok = LinkInPlace(unlinkable);
        // No way to link it here (no /proc, and AT_EMPTY_PATH refused): its
        // bytes go to a named file, as every later output's do from the start.
        if (!ok && unlinkable) {
            g_unnamedUnlinkable.store(true, std::memory_order_relaxed);
            const int named = CreateNamed();
            ok = named >= 0 && CopyWhole(::fileno(file_), named);
            if (named >= 0 && ::close(named) != 0) ok = false;
            const CleanupHold hold;
            if (ok) ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
            if (!ok && !temp_.empty()) {
                const int failure = errno;
                ::unlink(temp_.c_str());
                errno = failure;
            }
            if (!temp_.empty()) Forget();
        }
    } else if (!temp_.empty()) {
        const CleanupHold hold;
        ok = ::rename(temp_.c_str(), target_.c_str()) == 0;
        if (ok) Forget();
    }
    if (!ok) error = Reason(path_);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (ok && closed != 0) {
        error = Reason(path_);
        const int failure = errno;
        // Put in place already, but not known to be whole: take it away
        // again (a node written in place stays).
        if (!inPlace_) ::unlink(target_.c_str());
        errno = failure;
        ok = false;
    }
    return ok;
}

bool PendingFile::LinkInPlace(bool& unlinkable) {
    const int fd = ::fileno(file_);
    // A new output takes its name in one step; an existing one is replaced
    // through a temporary name, since a link never replaces. That name
    // lives only within one hold, so a signal never finds it, and it is
    // watched from before it exists to after it is renamed away, so that
    // the keeper removes it where this process is killed in between. An
    // output Look found there already goes straight to the rename.
    const bool replacing = found_ == Found::kRegular;
    if (!replacing && LinkUnnamed(fd, target_, unlinkable)) return true;
    if (!replacing && errno != EEXIST) return false;
    const CleanupHold hold;
    int watch = -1;
    const std::string temp = AtTemporaryName([fd, &unlinkable, &watch](const std::string& name) {
        watch = WatchTemporary(name);
        if (LinkUnnamed(fd, name, unlinkable)) return true;
        const int failure = errno;
        UnwatchTemporary(std::exchange(watch, -1));
        errno = failure;
        return false;
    });
    if (temp.empty()) return false;
    const bool renamed = ::rename(temp.c_str(), target_.c_str()) == 0;
    const int failure = errno;
    if (!renamed) ::unlink(temp.c_str());
    UnwatchTemporary(watch);
    errno = failure;
    return renamed;
}

}  // namespace fft::convert
