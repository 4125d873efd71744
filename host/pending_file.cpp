#include "pending_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

namespace fft::host {
namespace {

// Temporary files in progress, for the signal handlers: each slot holds a
// path (owned by its PendingFile) or null. A file beyond the table is still
// cleaned up by its PendingFile, only not on a signal.
constexpr size_t kSlots = 256;
std::array<std::atomic<const char*>, kSlots> g_pending{};

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void RemovePendingAndExit(int signal) {
    for (std::atomic<const char*>& slot : g_pending) {
        if (const char* path = slot.load()) ::unlink(path);
    }
    // Ended by the same signal, as the caller expects.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int Register(const char* path) {
    for (size_t i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (g_pending[i].compare_exchange_strong(expected, path)) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

int WatchTemporary(const char* path) { return Register(path); }

void UnwatchTemporary(int handle) {
    if (handle >= 0) g_pending[static_cast<size_t>(handle)].store(nullptr);
}

void InstallCleanupHandlers() {
    struct sigaction action {};
    action.sa_handler = &RemovePendingAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        // A signal the caller chose to ignore stays ignored.
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

PendingFile::~PendingFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) {
        const std::string temp = temp_;
        Forget();
        ::unlink(temp.c_str());
    }
}

void PendingFile::Forget() {
    if (slot_ >= 0) g_pending[static_cast<size_t>(slot_)].store(nullptr);
    slot_ = -1;
    temp_.clear();
}

namespace {

std::string Reason(const std::string& path) {
    std::string reason = "cannot write '";
    reason += path;
    reason += "': ";
    reason += std::strerror(errno);
    return reason;
}

}  // namespace

bool PendingFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    const std::filesystem::path target(path);
    folder_ = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    // Made once per folder and thread: a batch writes many outputs into few
    // folders.
    thread_local std::string lastFolder;
    std::error_code ec;
    if (folder_ != lastFolder) std::filesystem::create_directories(folder_, ec);
    if (!ec) lastFolder = folder_;
    if (ec) {
        error = "cannot create folder '" + folder_ + "': " + ec.message();
        return false;
    }
    // Mode 0666 less the umask, like any new file.
    int fd = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    unnamed_ = fd >= 0;
    if (!unnamed_ && !AtTemporaryName([&fd](const std::string& name) {
            fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
            return fd >= 0;
        })) {
        // No unnamed files here, and no named one either.
        error = Reason(path);
        return false;
    }
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        error = Reason(path);
        ::close(fd);
        return false;
    }
    return true;
}

bool PendingFile::AtTemporaryName(const std::function<bool(const std::string&)>& make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder_;
        name += "/.";
        name += std::filesystem::path(path_).filename().string();
        name += ".XXXXXX";
        // mkstemp picks a free name, which is given back at once for make
        // to create its own file there; a name taken meanwhile is retried.
        const int placeholder = ::mkstemp(name.data());
        if (placeholder < 0) return false;
        ::close(placeholder);
        ::unlink(name.c_str());
        if (make(name)) {
            temp_ = name;
            slot_ = Register(temp_.c_str());
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool PendingFile::Commit(std::string& error) {
    if (std::fflush(file_) != 0) {
        error = Reason(path_);
        return false;
    }
    bool ok = true;
    if (unnamed_) {
        // A new output takes its name in one step; an existing one is
        // replaced through a temporary name, since a link never replaces.
        const std::string self = "/proc/self/fd/" + std::to_string(::fileno(file_));
        const auto linkTo = [&self](const std::string& name) {
            return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        };
        if (linkTo(path_)) {
            unnamed_ = false;
        } else if (errno != EEXIST || !AtTemporaryName(linkTo)) {
            ok = false;
        }
    }
    if (ok && !temp_.empty() && ::rename(temp_.c_str(), path_.c_str()) != 0) ok = false;
    if (!ok) error = Reason(path_);
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (ok && closed != 0) {
        // Linked already, but not known to be whole: take it away again.
        error = Reason(path_);
        ::unlink(path_.c_str());
        ok = false;
    }
    if (ok) Forget();
    return ok;
}

}  // namespace fft::host
