#include "signal_cleanup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace fft::host {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

struct Watched {
    std::shared_mutex holds;  // shared by each CleanupHold, taken whole by the clean-up
    std::mutex mutex;         // guards names and next
    std::map<int, std::string> names;
    int next = 0;
};

// Never destroyed: a signal may come while the process exits, after the
// static objects are gone.
Watched& TheWatched() {
    static Watched* const watched = new Watched();
    return *watched;
}

// The write end of the pipe that wakes the clean-up thread.
std::atomic<int> g_wake{-1};
// Set once the clean-up has begun: no new hold is granted after it, so
// that a busy batch cannot keep the clean-up waiting.
std::atomic<bool> g_ending{false};

extern "C" void WakeCleanup(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full pipe means a wake-up is
    // already on its way.
    [[maybe_unused]] const ssize_t written = ::write(g_wake.load(), &number, 1);
    errno = saved;
}

[[noreturn]] void CleanUpOnSignal(int wakeRead) {
    unsigned char number = 0;
    while (::read(wakeRead, &number, 1) != 1) {
    }
    Watched& watched = TheWatched();
    // Waits for the holds in progress; later ones wait for ever, as the
    // process ends here.
    g_ending.store(true);
    watched.holds.lock();
    {
        const std::lock_guard<std::mutex> lock(watched.mutex);
        for (const auto& [handle, path] : watched.names) ::unlink(path.c_str());
    }
    // Ended by the same signal, as the caller expects.
    const int signal = number;
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    ::_exit(128 + signal);
}

}  // namespace

void InstallCleanupHandlers() {
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return;
    TheWatched();
    g_wake.store(wake[1]);
    std::thread(CleanUpOnSignal, wake[0]).detach();

    struct sigaction action {};
    action.sa_handler = &WakeCleanup;
    // The interrupted thread carries on until the clean-up ends the process.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int WatchTemporary(const std::string& path) {
    Watched& watched = TheWatched();
    const std::lock_guard<std::mutex> lock(watched.mutex);
    const int handle = watched.next++;
    watched.names.emplace(handle, path);
    return handle;
}

void UnwatchTemporary(int handle) {
    if (handle < 0) return;
    Watched& watched = TheWatched();
    const std::lock_guard<std::mutex> lock(watched.mutex);
    watched.names.erase(handle);
}

CleanupHold::CleanupHold() {
    while (g_ending.load()) ::pause();
    TheWatched().holds.lock_shared();
}
CleanupHold::~CleanupHold() { TheWatched().holds.unlock_shared(); }

}  // namespace fft::host
