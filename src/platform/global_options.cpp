// The host utility library: a process-wide store of small option values.
#include <cstring>
#include <map>
#include <mutex>

#include "fftut.h"

namespace {

// Keeps a copy of each option's bytes under its id. One lock is held for the whole of each get and
// set, so a reader never sees half a value.
struct StoredOption {
    uint8_t bytes[FFT_OPTION_MAX_SIZE];
    uint32_t size;
};

std::mutex& StoreLock() {
    static std::mutex lock;
    return lock;
}

std::map<uint32_t, StoredOption>& Store() {
    static std::map<uint32_t, StoredOption> store;
    return store;
}

}  // namespace

extern "C" FFT_UT_EXPORT int32_t UTGetGlobalOption(uint32_t id, void* value, uint32_t* size) {
    std::lock_guard<std::mutex> guard(StoreLock());
    const auto found = Store().find(id);
    if (found == Store().end()) return 1;
    // On entry *size is the caller's capacity, on return the number of bytes copied: a 4-byte
    // value read with capacity 2 gives 2 bytes, still with status 0.
    const uint32_t n = *size < found->second.size ? *size : found->second.size;
    std::memcpy(value, found->second.bytes, n);
    *size = n;
    return 0;
}

extern "C" FFT_UT_EXPORT int32_t UTSetGlobalOption(uint32_t id, const void* value, uint32_t size) {
    std::lock_guard<std::mutex> guard(StoreLock());
    // After this a get returns 1, as for an id never set.
    if (value == nullptr || size == 0) {
        Store().erase(id);
        return 0;
    }
    StoredOption option{};
    option.size = size < FFT_OPTION_MAX_SIZE ? size : FFT_OPTION_MAX_SIZE;
    std::memcpy(option.bytes, value, option.size);
    Store()[id] = option;
    return 0;
}
