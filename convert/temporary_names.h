// The temporary names that pending files and input copies have in flight,
// so that whatever ends the process can remove them: a front end that
// takes the signals calls RemoveWatchedNames before the process ends, and
// a listener (SetWatchListener) can keep the names in another process for
// an end that no handler sees (SIGKILL).
//
// A name is watched from before it exists until after it is gone or
// renamed away, each step under a CleanupHold: RemoveWatchedNames waits
// until no hold is alive and admits no new one, so it never finds a name
// half done, whichever thread it interrupts. Without anyone to call
// RemoveWatchedNames (a process that installs no clean-up), watching costs
// a map entry.
#pragma once

#include <string>

namespace fft::convert {

// Has the clean-up remove path; returns a handle for UnwatchTemporary.
int WatchTemporary(const std::string& path);
void UnwatchTemporary(int handle);  // a negative handle is none

// While alive, RemoveWatchedNames waits: hold one across creating a
// temporary name and watching it, and across renaming or removing it and
// unwatching it. Holds in several threads do not wait for one another.
class CleanupHold {
   public:
    CleanupHold();
    ~CleanupHold();
    CleanupHold(const CleanupHold&) = delete;
    CleanupHold& operator=(const CleanupHold&) = delete;
};

// Told of every name watched (path) and unwatched (path empty), on the
// thread that does it; for a keeper in another process.
using WatchListener = void (*)(int handle, const std::string& path);
// Sets the listener; call before any name is watched.
void SetWatchListener(WatchListener listener);

// For the end of the process: waits for the holds in progress, admits no
// new one (a later hold waits for ever) and removes every watched name.
void RemoveWatchedNames();

}  // namespace fft::convert
