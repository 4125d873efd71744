#include "host/session.h"

#include <cstring>
#include <utility>

#include "host/sink_routines.h"

namespace fft::host {
namespace {

// The module fills at least 40 bytes of the record handed to VwStreamOpen.
static_assert(sizeof(FileTypeInfo) >= 40);

std::atomic<uint64_t> g_strayCalls{0};

// The place this thread's last session took, which its next one tries first.
thread_local size_t t_lastCharPlace = 0;

bool TryCharPlace(size_t i, Session* session) {
    Session* expected = nullptr;
    return detail::g_charRoutineSessions[i].session.load(std::memory_order_relaxed) == nullptr &&
           detail::g_charRoutineSessions[i].session.compare_exchange_strong(
               expected, session, std::memory_order_acq_rel);
}

// Takes a free place for session's character routine; kCharRoutines when
// every one is taken. A thread keeps to the place it had while it is free:
// where the threads of a batch took each other's places from one document
// to the next, every character cost more (2 workers over 500 documents of
// 20 KB to text: 80 ms of CPU instead of 71, which one worker takes).
size_t ClaimCharPlace(Session* session) {
    if (TryCharPlace(t_lastCharPlace, session)) return t_lastCharPlace;
    for (size_t i = 0; i < kCharRoutines; ++i) {
        if (TryCharPlace(i, session)) {
            t_lastCharPlace = i;
            return i;
        }
    }
    return kCharRoutines;
}

// The words name a live session of this thread; its sink gets the call, and
// what the sink throws is held for the session, so nothing escapes into the
// module.
struct SessionUsers {
    template <typename Call>
    static int32_t Deliver(uint32_t user1, uint32_t user2, Call call) {
        Session* session = Session::Find(user1, user2);
        if (session == nullptr) return 0;
        try {
            return call(session->sink());
        } catch (...) {
            session->Hold(std::current_exception());
            return 0;
        }
    }
};

// Claims this thread's first free slot for session; kMaxSessions when all
// are taken.
size_t ClaimSlot(Session* session) {
    for (size_t i = 0; i < kMaxSessions; ++i) {
        if (detail::t_liveSessions[i] == nullptr) {
            detail::t_liveSessions[i] = session;
            return i;
        }
    }
    return kMaxSessions;
}

}  // namespace

std::array<detail::CharPlace, kCharRoutines> detail::g_charRoutineSessions{};

uint64_t StrayCalls() { return g_strayCalls.load(std::memory_order_relaxed); }

int32_t detail::CountStrayCall() {
    g_strayCalls.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

Session::Session(const EntryPoints& entries, Sink& sink, size_t slot)
    : entries_(entries), sink_(sink), slot_(slot), user1_(static_cast<uint32_t>(slot + 1)) {}

std::unique_ptr<Session> Session::Start(const Module& module, HostFile* file, Sink& sink,
                                        std::string& error) {
    // A start that fails after the slot was claimed gives it back through
    // the destructor, which also frees an instance already allocated.
    const EntryPoints& e = module.entries();
    std::unique_ptr<Session> session(new Session(e, sink, kMaxSessions));
    const size_t slot = ClaimSlot(session.get());
    if (slot == kMaxSessions) {
        error = "no free session slot (at most " + std::to_string(kMaxSessions) + " at once)";
        return nullptr;
    }
    session->slot_ = slot;
    session->user1_ = static_cast<uint32_t>(slot + 1);

    session->proc_ = e.allocProc();
    if (session->proc_ == nullptr) {
        error = "VwAllocProc refused an instance";
        return nullptr;
    }
    e.localUp(file, &session->stream_, session->proc_);
    if (session->stream_ == nullptr) {
        error = "VwLocalUp created no stream";
        return nullptr;  // the destructor frees the instance
    }
    SOEmitCharFunc charRoutine = nullptr;
    if (const CharRoutineTable* own = sink.SessionCharRoutines()) {
        session->charRoutines_ = own;
        session->charPlace_ = ClaimCharPlace(session.get());
        charRoutine =
            session->charPlace_ < kCharRoutines ? own->placed[session->charPlace_] : own->lookingUp;
    }
    SinkRoutines<SessionUsers>::Register(e.setSoRtn, session->proc_, charRoutine);
    e.setUser(session->user1_, kUserTag, session->proc_);
    return session;
}

Session::~Session() {
    Close();
    if (slot_ < kMaxSessions) detail::t_liveSessions[slot_] = nullptr;
    // The module is gone: no call can reach the place any more.
    if (charPlace_ < kCharRoutines) {
        detail::g_charRoutineSessions[charPlace_].session.store(nullptr, std::memory_order_release);
    }
}

HostFile* Session::Close() {
    HostFile* handedBack = nullptr;
    if (stream_ != nullptr) {
        entries_.localDown(stream_, &handedBack);
        stream_ = nullptr;
    }
    if (proc_ != nullptr) {
        entries_.freeProc(proc_);
        proc_ = nullptr;
    }
    return handedBack;
}

int32_t Session::EmitCharVirtually(Session& session, uint32_t ch) {
    try {
        session.sink_.EmitChar(ch);
    } catch (...) {
        session.Hold(std::current_exception());
    }
    return 0;
}

void Session::Hold(std::exception_ptr failure) {
    if (!held_) held_ = std::move(failure);
}

void Session::RethrowHeld() {
    if (held_) std::rethrow_exception(std::exchange(held_, nullptr));
}

int32_t Session::Open(FileTypeInfo& info) {
    std::memset(&info, 0, sizeof info);
    const int32_t result = entries_.streamOpen(stream_, 0, 0, &info, proc_);
    RethrowHeld();
    return result;
}

int32_t Session::Section() {
    const int32_t result = entries_.streamSection(stream_, proc_);
    RethrowHeld();
    return result;
}

int32_t Session::Read() {
    const int32_t result = entries_.streamRead(stream_, proc_);
    RethrowHeld();
    return result;
}

Position Session::Record() {
    Position position;
    entries_.streamTell(stream_, &position.offset);
    entries_.getData(position.saveData.data(), proc_);
    return position;
}

int32_t Session::Restore(const Position& position) {
    const int32_t result = entries_.streamSeek(stream_, &position.offset);
    entries_.setData(position.saveData.data(), proc_);
    return result;
}

}  // namespace fft::host
