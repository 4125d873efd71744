#include "fftconv/signal_cleanup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace fft::fftconv {
namespace {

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

// The write end of the pipe through which SIGPIPE wakes the clean-up.
std::atomic<int> g_wake{-1};
// Set once the clean-up has begun: no new hold is granted after it, so
// that a busy batch cannot keep the clean-up waiting.
std::atomic<bool> g_ending{false};

// SIGPIPE comes to the thread whose write failed, so it cannot be left to
// the clean-up thread like the others: this handler passes it on.
extern "C" [[noreturn]] void PassOnSigpipe(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Only async-signal-safe calls here; a full pipe means a wake-up is
    // already on its way.
    [[maybe_unused]] const ssize_t written = ::write(g_wake.load(), &number, 1);
    errno = saved;
    // The failed write is not reported: this thread waits here until the
    // clean-up ends the process. It holds no CleanupHold, since nothing is
    // written to a pipe under one.
    for (;;) ::pause();
}

// The next signal: from the signalfd (SIGINT, SIGTERM, SIGHUP, blocked in
// every other thread) or passed on through the pipe (SIGPIPE).
int AwaitSignal(int signals, int wake) {
    for (;;) {
        pollfd ready[2] = {{signals, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(ready, 2, -1) < 0) continue;
        if ((ready[0].revents & POLLIN) != 0) {
            signalfd_siginfo info{};
            if (::read(signals, &info, sizeof info) == sizeof info) {
                return static_cast<int>(info.ssi_signo);
            }
        }
        unsigned char number = 0;
        if ((ready[1].revents & POLLIN) != 0 && ::read(wake, &number, 1) == 1) return number;
    }
}

[[noreturn]] void CleanUpOnSignal(int signals, int wake) {
    const int signal = AwaitSignal(signals, wake);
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
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    ::_exit(128 + signal);
}

bool Ignored(int signal) {
    struct sigaction old {};
    return ::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

}  // namespace

void InstallCleanupHandlers() {
    // Blocked here, and so in every thread started from now on; the
    // clean-up thread reads them from a signalfd.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        if (!Ignored(signal)) sigaddset(&blocked, signal);
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) return;
    ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    const int signals = ::signalfd(-1, &blocked, SFD_CLOEXEC);
    if (signals < 0) {
        ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        return;
    }
    TheWatched();
    try {
        std::thread(CleanUpOnSignal, signals, wake[0]).detach();
    } catch (const std::exception&) {
        // No thread to spare (a limit on processes or address space): the
        // signals end the process as they would without fftconv's care.
        ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
        ::close(signals);
        ::close(wake[0]);
        ::close(wake[1]);
        return;
    }
    g_wake.store(wake[1]);

    if (!Ignored(SIGPIPE)) {
        struct sigaction action {};
        action.sa_handler = &PassOnSigpipe;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGPIPE, &action, nullptr);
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

}  // namespace fft::fftconv
