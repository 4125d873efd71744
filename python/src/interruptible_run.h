// A conversion the caller can interrupt while it waits: the work runs on a
// thread of its own, and the calling thread, free meanwhile, asks at short
// intervals whether to stop it (the package asks Python whether a signal
// handler raised, which it can only do on the interpreter's main thread).
// Stopping raises the flag the work was given; the conversion then reads
// nothing more of its input and ends within a buffer.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace fft::python {

// How often RunInterruptibly asks whether to stop: a Ctrl-C is answered
// within this and the time the conversion takes to end once stopped.
constexpr std::chrono::milliseconds kInterruptPoll{10};

// Runs work(stop) on a thread of its own and waits for it, calling
// shouldStop every interval until it returns true (then stop is raised and
// shouldStop asked no more) or work is over. True when shouldStop stopped
// the work: what work threw, if anything, is dropped then, since the work
// was cut short on purpose. Otherwise what work threw is thrown here. Where
// no thread can be had, work runs on the calling thread, uninterrupted.
bool RunInterruptibly(const std::function<void(const std::atomic<bool>& stop)>& work,
                      const std::function<bool()>& shouldStop,
                      std::chrono::milliseconds interval = kInterruptPoll);

}  // namespace fft::python
