#include "fftconv/signal_cleanup.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "convert/temporary_names.h"

namespace fft::fftconv {
namespace {

// The write end of the pipe through which SIGPIPE wakes the clean-up.
std::atomic<int> g_wake{-1};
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
    convert::RemoveWatchedNames();
    // Ended by the same signal, as the caller expects.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(signal);
    ::_exit(128 + signal);
}

// The keeper: a process of its own, started at the first watched name,
// that holds the names watched in this process and removes those still
// watched once this process is gone, however it ended. SIGKILL (and an
// out-of-memory kill, an abort) ends a process with no handler run, so
// only another process can remove what it had in flight. The keeper
// learns of this process's end from its socket, whose other end only this
// process holds: reading it then gives the end of the stream.

// Each message: a handle and the length of the name that follows; length
// 0 unwatches the handle.
struct KeeperMessage {
    int32_t handle;
    uint32_t length;
};

// Names in flight at once: one for each output being replaced, or written
// under a name, and each named copy of an input; more are not kept.
constexpr size_t kKeptNames = 1024;

struct KeptName {
    char path[PATH_MAX + 1];
};

std::mutex g_keeperMutex;  // guards the two below and the socket's stream
bool g_keeperTried = false;
int g_keeper = -1;  // this process's end of the socket, or -1

// Reads size bytes, else false (the end of the stream, or an error).
bool ReadWhole(int fd, void* to, size_t size) {
    char* at = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t n = ::read(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The keeper's whole life, in the child of a fork in a process that may
// have other threads: system calls only, no allocation, no lock.
[[noreturn]] void Keep(int socket) {
    // A signal to the whole process group (^C) is the other process's to
    // handle; the keeper stays until that one has gone.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP}) {
        ::sigaction(signal, &ignore, nullptr);
    }
    // Nothing else stays open here: a pipe's reader waits for no keeper.
    const unsigned own = static_cast<unsigned>(socket);
    if ((own > 0 && ::syscall(SYS_close_range, 0u, own - 1, 0u) != 0) ||
        ::syscall(SYS_close_range, own + 1, ~0u, 0u) != 0) {
        const long open = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 0; fd < (open > 0 && open < 65536 ? open : 65536); ++fd) {
            if (fd != socket) ::close(fd);
        }
    }
    void* memory = ::mmap(nullptr, kKeptNames * sizeof(KeptName), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) ::_exit(1);
    KeptName* const names = static_cast<KeptName*>(memory);
    static int32_t handles[kKeptNames];  // -1: a free place
    for (int32_t& handle : handles) handle = -1;
    static char unkept[PATH_MAX + 1];
    KeeperMessage message{};
    while (ReadWhole(socket, &message, sizeof message)) {
        if (message.length == 0) {
            for (int32_t& handle : handles) {
                if (handle == message.handle) handle = -1;
            }
            continue;
        }
        if (message.length > PATH_MAX) break;  // never sent
        size_t place = 0;
        while (place < kKeptNames && handles[place] != -1) ++place;
        char* const to = place < kKeptNames ? names[place].path : unkept;
        if (!ReadWhole(socket, to, message.length)) break;
        to[message.length] = '\0';
        if (place < kKeptNames) handles[place] = message.handle;
    }
    for (size_t place = 0; place < kKeptNames; ++place) {
        if (handles[place] != -1) ::unlink(names[place].path);
    }
    ::_exit(0);
}

// Tells the keeper of a watched name (path), or that handle is watched no
// more (path empty); starts the keeper first when none was tried. Where
// it cannot be started, or has gone, nothing is told.
void TellKeeper(int handle, const std::string& path) {
    if (handle < 0 || path.size() > PATH_MAX) {
        return;
    }
    const std::lock_guard<std::mutex> lock(g_keeperMutex);
    if (!g_keeperTried) {
        g_keeperTried = true;
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        const pid_t pid = ::fork();
        if (pid == 0) Keep(ends[1]);
        ::close(ends[1]);
        if (pid < 0) {
            ::close(ends[0]);
            return;
        }
        g_keeper = ends[0];
    }
    if (g_keeper < 0) return;
    char buffer[sizeof(KeeperMessage) + PATH_MAX];
    const KeeperMessage message{handle, static_cast<uint32_t>(path.size())};
    std::memcpy(buffer, &message, sizeof message);
    std::memcpy(buffer + sizeof message, path.data(), path.size());
    size_t left = sizeof message + path.size();
    const char* at = buffer;
    while (left > 0) {
        const ssize_t sent = ::send(g_keeper, at, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) {
            // The keeper has gone: the names are this process's alone again.
            ::close(g_keeper);
            g_keeper = -1;
            return;
        }
        at += sent;
        left -= static_cast<size_t>(sent);
    }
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
    convert::SetWatchListener(&TellKeeper);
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

}  // namespace fft::fftconv
