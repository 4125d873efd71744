// The temporary names in flight (convert/temporary_names.h) removed when
// SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process, and, once
// InstallCleanupHandlers has run, when anything else ends it (SIGKILL, an
// abort).
//
// A clean-up thread takes these signals (the first three blocked in every
// other thread and read from a signalfd, SIGPIPE passed on by a handler in
// the thread whose write failed). It waits until no CleanupHold is alive,
// admits no new one, removes every watched name and ends the process with
// the same signal. A name created and watched under one hold, and renamed
// away and unwatched under another, is thus never found half done: a signal
// cannot leave it behind, whichever thread it interrupts.
//
// What no handler sees (SIGKILL) is left to the keeper: a process forked at
// the first watched name, which is told of every name watched and
// unwatched and removes those still watched once this process has gone.
// It takes the working folder the process had then, which fftconv keeps.
// Only a kill of both at once (the whole process group, a container's end)
// leaves a name behind. Where the keeper cannot be started (a limit on
// processes), the signals above are covered as before.
#pragma once

namespace fft::fftconv {

// Blocks the signals, installs the SIGPIPE handler, starts the clean-up
// thread and lets the first watched name start the keeper; call once, from
// the main thread before it starts any other thread (they inherit the
// blocked signals) and before any temporary name is made. A signal the
// caller ignores stays ignored.
void InstallCleanupHandlers();

}  // namespace fft::fftconv
