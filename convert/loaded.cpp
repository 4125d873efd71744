/*
 * Keeps two process-wide maps, each behind its own mutex, which answer a repeated path or number
 * with the pointer first given. Loading runs under the lock, so threads that ask at once for the
 * same key load it once.
 */
#include "convert/loaded.h"

#include <pthread.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace fft::convert {
namespace {

std::mutex g_modulesLock;
std::mutex g_codePagesLock;

void LockAllForFork() {
    g_modulesLock.lock();
    g_codePagesLock.lock();
}

void UnlockAllAfterFork() {
    g_codePagesLock.unlock();
    g_modulesLock.unlock();
}

[[maybe_unused]] const int g_forkHandlers =
    ::pthread_atfork(&LockAllForFork, &UnlockAllAfterFork, &UnlockAllAfterFork);

}  // namespace

const host::Module* LoadedModule(const std::string& path, std::string& error) {
    static auto* const loaded = new std::map<std::string, std::unique_ptr<host::Module>>();
    const std::lock_guard<std::mutex> guard(g_modulesLock);
    // A new path gets an empty slot here, which a failed load must erase again.
    auto& slot = (*loaded)[path];
    if (!slot) {
        slot = host::Module::Load(path, error);
        if (!slot) {
            loaded->erase(path);
            return nullptr;
        }
    }
    return slot.get();
}

const formats::CodePage* LoadedCodePage(uint32_t number, std::string& error) {
    static auto* const built = new std::map<uint32_t, formats::CodePage>();
    const std::lock_guard<std::mutex> guard(g_codePagesLock);
    const auto found = built->find(number);
    if (found != built->end()) return &found->second;
    std::optional<formats::CodePage> page = formats::CodePage::Load(number, error);
    if (!page) return nullptr;
    // A map's nodes stay where they are when others are added, so pointers given out earlier
    // remain valid after this insertion.
    return &built->emplace(number, std::move(*page)).first->second;
}

}  // namespace fft::convert
