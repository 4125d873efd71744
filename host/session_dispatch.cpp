#include "host/session_dispatch.h"

namespace fft::host {
namespace {

std::atomic<uint64_t> g_strayCalls{0};

// The place this thread's last session took, which its next one tries first.
thread_local size_t t_lastCharPlace = 0;

bool TryCharPlace(size_t i, RoutineTarget* session) {
    RoutineTarget* expected = nullptr;
    return detail::g_charRoutineSessions[i].session.load(std::memory_order_relaxed) == nullptr &&
           detail::g_charRoutineSessions[i].session.compare_exchange_strong(
               expected, session, std::memory_order_acq_rel);
}

// Takes a free place for session's character routine; kCharRoutines when
// every one is taken. A thread keeps to the place it had while it is free:
// where the threads of a batch took each other's places from one document
// to the next, every character cost more than it does for one thread alone
// (measured in bench/README.md, "Figures behind the host").
size_t FreeCharPlace(RoutineTarget* session) {
    if (TryCharPlace(t_lastCharPlace, session)) return t_lastCharPlace;
    for (size_t i = 0; i < kCharRoutines; ++i) {
        if (TryCharPlace(i, session)) {
            t_lastCharPlace = i;
            return i;
        }
    }
    return kCharRoutines;
}

}  // namespace

std::array<detail::CharPlace, kCharRoutines> detail::g_charRoutineSessions{};

uint64_t StrayCalls() { return g_strayCalls.load(std::memory_order_relaxed); }

int32_t detail::CountStrayCall() {
    g_strayCalls.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

bool RoutineTarget::ClaimSlot() {
    for (size_t i = 0; i < kMaxSessions; ++i) {
        if (detail::t_liveSessions[i] == nullptr) {
            detail::t_liveSessions[i] = this;
            slot_ = i;
            user1_ = static_cast<uint32_t>(i + 1);
            return true;
        }
    }
    return false;
}

void RoutineTarget::ReleaseSlot() {
    if (slot_ < kMaxSessions) detail::t_liveSessions[slot_] = nullptr;
    slot_ = kMaxSessions;
}

SOEmitCharFunc RoutineTarget::ClaimCharPlace(const CharRoutineTable& table) {
    charRoutines_ = &table;
    charPlace_ = FreeCharPlace(this);
    return charPlace_ < kCharRoutines ? table.placed[charPlace_] : table.lookingUp;
}

void RoutineTarget::ReleaseCharPlace() {
    if (charPlace_ < kCharRoutines) {
        detail::g_charRoutineSessions[charPlace_].session.store(nullptr, std::memory_order_release);
    }
    charPlace_ = kCharRoutines;
}

int32_t SessionDispatch::EmitCharVirtually(RoutineTarget& session, uint32_t ch) {
    try {
        session.sink_.EmitChar(ch);
    } catch (...) {
        session.Hold(std::current_exception());
    }
    return 0;
}

}  // namespace fft::host
