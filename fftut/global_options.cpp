// The host utility library: a process-wide store of small option values.
//
// Written without the C++ library's runtime (no containers, no std::mutex),
// so that libfftut.so needs only the C library: a host that has no other
// use for libstdc++.so then never loads it, which is a good part of the
// start of a short run.
#include <pthread.h>

#include <cstdlib>
#include <cstring>

#include "fftut.h"

namespace {

// The options set, in a list; a host sets a handful.
struct StoredOption {
    StoredOption* next;
    uint32_t id;
    uint32_t size;
    uint8_t bytes[FFT_OPTION_MAX_SIZE];
};

pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
StoredOption* g_options = nullptr;

// The link that points at option id, or at the end of the list.
StoredOption** Find(uint32_t id) {
    StoredOption** link = &g_options;
    while (*link != nullptr && (*link)->id != id) link = &(*link)->next;
    return link;
}

class Locked {
   public:
    Locked() { pthread_mutex_lock(&g_lock); }
    ~Locked() { pthread_mutex_unlock(&g_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

}  // namespace

extern "C" FFT_UT_EXPORT int32_t UTGetGlobalOption(uint32_t id, void* value, uint32_t* size) {
    const Locked locked;
    const StoredOption* found = *Find(id);
    if (found == nullptr) return 1;
    const uint32_t n = *size < found->size ? *size : found->size;
    std::memcpy(value, found->bytes, n);
    *size = n;
    return 0;
}

extern "C" FFT_UT_EXPORT int32_t UTSetGlobalOption(uint32_t id, const void* value, uint32_t size) {
    const Locked locked;
    StoredOption** link = Find(id);
    if (value == nullptr || size == 0) {
        if (StoredOption* gone = *link; gone != nullptr) {
            *link = gone->next;
            std::free(gone);
        }
        return 0;
    }
    StoredOption* option = *link;
    if (option == nullptr) {
        option = static_cast<StoredOption*>(std::calloc(1, sizeof(StoredOption)));
        // Without memory the option stays unset, as the answer cannot say.
        if (option == nullptr) return 0;
        option->id = id;
        *link = option;
    }
    option->size = size < FFT_OPTION_MAX_SIZE ? size : FFT_OPTION_MAX_SIZE;
    std::memset(option->bytes, 0, sizeof option->bytes);
    std::memcpy(option->bytes, value, option->size);
    return 0;
}
