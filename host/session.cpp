#include "host/session.h"

#include <cstring>
#include <utility>

#include "host/sink_routines.h"

namespace fft::host {
namespace {

// The module fills at least 40 bytes of the record handed to VwStreamOpen.
static_assert(sizeof(FileTypeInfo) >= 40);

// The words name a live session of this thread; its sink gets the call, and
// what the sink throws is held for the session, so nothing escapes into the
// module.
struct SessionUsers {
    template <typename Call>
    static int32_t Deliver(uint32_t user1, uint32_t user2, Call call) {
        RoutineTarget* session = SessionDispatch::Find(user1, user2);
        if (session == nullptr) return 0;
        try {
            return call(session->sink());
        } catch (...) {
            session->Hold(std::current_exception());
            return 0;
        }
    }
};

}  // namespace

Session::Session(const EntryPoints& entries, Sink& sink) : RoutineTarget(sink), entries_(entries) {}

std::unique_ptr<Session> Session::Start(const Module& module, HostFile* file, Sink& sink,
                                        std::string& error) {
    // A start that fails after the slot was claimed gives it back through
    // the destructor, which also frees an instance already allocated.
    const EntryPoints& e = module.entries();
    std::unique_ptr<Session> session(new Session(e, sink));
    if (!session->ClaimSlot()) {
        error = "no free session slot (at most " + std::to_string(kMaxSessions) + " at once)";
        return nullptr;
    }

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
        charRoutine = session->ClaimCharPlace(*own);
    }
    SinkRoutines<SessionUsers>::Register(e.setSoRtn, session->proc_, charRoutine);
    e.setUser(session->user1_, kUserTag, session->proc_);
    return session;
}

Session::~Session() {
    Close();
    ReleaseSlot();
    // The module is gone: no call can reach the place any more.
    ReleaseCharPlace();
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
