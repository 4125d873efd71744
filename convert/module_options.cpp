#include "convert/module_options.h"

#include <pthread.h>

#include <cstdint>
#include <mutex>
#include <optional>

#include "fftut.h"

namespace fft::convert {
namespace {

// What the store holds of the two options; both unset at the start.
struct Held {
    bool lineEnds = false;
    std::optional<uint32_t> bufferKb;

    bool operator==(const Held&) const = default;
};

// Taken by every start: a fork's child gets it free (a reader-writer lock
// cannot be released in the child, whose thread is not the one that took
// it), and a start is short beside the document it starts.
std::mutex g_starting;
Held g_held;  // guarded by g_starting

void LockForFork() { g_starting.lock(); }
void UnlockAfterFork() { g_starting.unlock(); }

// As the other locks of the conversions (loaded.h): free in a forked child.
[[maybe_unused]] const int g_forkHandlers =
    ::pthread_atfork(&LockForFork, &UnlockAfterFork, &UnlockAfterFork);

void Store(const Held& wanted) {
    if (wanted.lineEnds != g_held.lineEnds) {
        // Unset is what a host that never asks leaves, so LineEnds::Join
        // unsets it rather than storing 0.
        const uint32_t on = 1;
        UTSetGlobalOption(FFT_OPTION_LINE_ENDS, wanted.lineEnds ? &on : nullptr,
                          wanted.lineEnds ? sizeof on : 0);
    }
    if (wanted.bufferKb != g_held.bufferKb) {
        const uint32_t kb = wanted.bufferKb.value_or(0);
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, wanted.bufferKb ? &kb : nullptr,
                          wanted.bufferKb ? sizeof kb : 0);
    }
    g_held = wanted;
}

}  // namespace

std::unique_ptr<host::Session> StartSession(const host::Module& module, HostFile* file,
                                            host::Sink& sink, const ConversionOptions& options,
                                            std::string& error) {
    const Held wanted{formats::LineEndsFor(options.format, options.lineEnds) != formats::LineEnds::Join,
                      options.bufferKb};
    const std::lock_guard<std::mutex> starting(g_starting);
    if (!(g_held == wanted)) Store(wanted);
    return host::Session::Start(module, file, sink, error);
}

}  // namespace fft::convert
