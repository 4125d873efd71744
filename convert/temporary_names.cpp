#include "convert/temporary_names.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace fft::convert {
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

// Set once the clean-up has begun: no new hold is granted after it, so
// that a busy batch cannot keep the clean-up waiting.
std::atomic<bool> g_ending{false};

std::atomic<WatchListener> g_listener{nullptr};

}  // namespace

void SetWatchListener(WatchListener listener) {
    TheWatched();
    g_listener.store(listener);
}

int WatchTemporary(const std::string& path) {
    Watched& watched = TheWatched();
    int handle = 0;
    {
        const std::lock_guard<std::mutex> lock(watched.mutex);
        handle = watched.next++;
        watched.names.emplace(handle, path);
    }
    if (const WatchListener listener = g_listener.load()) listener(handle, path);
    return handle;
}

void UnwatchTemporary(int handle) {
    if (handle < 0) return;
    Watched& watched = TheWatched();
    {
        const std::lock_guard<std::mutex> lock(watched.mutex);
        watched.names.erase(handle);
    }
    if (const WatchListener listener = g_listener.load()) listener(handle, {});
}

CleanupHold::CleanupHold() {
    while (g_ending.load()) ::pause();
    TheWatched().holds.lock_shared();
}
CleanupHold::~CleanupHold() { TheWatched().holds.unlock_shared(); }

void RemoveWatchedNames() {
    Watched& watched = TheWatched();
    // Waits for the holds in progress; later ones wait for ever, as the
    // process ends.
    g_ending.store(true);
    watched.holds.lock();
    const std::lock_guard<std::mutex> lock(watched.mutex);
    for (const auto& [handle, path] : watched.names) ::unlink(path.c_str());
}

}  // namespace fft::convert
