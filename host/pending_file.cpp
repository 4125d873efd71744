#include "pending_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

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

bool PendingFile::Create(const std::string& path, std::string& error) {
    path_ = path;
    const std::filesystem::path target(path);
    std::error_code ec;
    if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) {
        error = "cannot create folder '" + target.parent_path().string() + "': " + ec.message();
        return false;
    }
    std::string pattern =
        (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    temp_ = pattern;
    slot_ = Register(temp_.c_str());
    file_ = ::fdopen(fd, "w");
    if (file_ == nullptr) {
        ::close(fd);
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool PendingFile::Commit(unsigned mode, std::string& error) {
    const bool chmodOk = ::fchmod(::fileno(file_), static_cast<mode_t>(mode)) == 0;
    const int closed = std::fclose(file_);
    file_ = nullptr;
    if (!chmodOk || closed != 0 || ::rename(temp_.c_str(), path_.c_str()) != 0) {
        error = "cannot write '" + path_ + "': " + std::strerror(errno);
        return false;
    }
    Forget();
    return true;
}

}  // namespace fft::host
