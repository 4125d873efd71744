// Temporary names that are removed when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends the process.
//
// A clean-up thread takes these signals (the first three blocked in every
// other thread and read from a signalfd, SIGPIPE passed on by a handler in
// the thread whose write failed). It waits until no CleanupHold is alive,
// admits no new one, removes every watched name and ends the process with
// the same signal. A name created and watched under one hold, and renamed
// away and unwatched under another, is thus never found half done: a signal
// cannot leave it behind, whichever thread it interrupts.
#pragma once

#include <string>

namespace fft::fftconv {

// Blocks the signals, installs the SIGPIPE handler and starts the clean-up
// thread; call once, from the main thread before it starts any other
// thread (they inherit the blocked signals) and before any temporary name
// is made. A signal the caller ignores stays ignored.
void InstallCleanupHandlers();

// Has the clean-up remove path; returns a handle for UnwatchTemporary.
int WatchTemporary(const std::string& path);
void UnwatchTemporary(int handle);  // a negative handle is none

// While alive, the clean-up waits: hold one across creating a temporary
// name and watching it, and across renaming or removing it and unwatching
// it. Holds in several threads do not wait for one another.
class CleanupHold {
   public:
    CleanupHold();
    ~CleanupHold();
    CleanupHold(const CleanupHold&) = delete;
    CleanupHold& operator=(const CleanupHold&) = delete;
};

}  // namespace fft::fftconv
