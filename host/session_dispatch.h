// How the module's routine calls find their session (session.h): the user
// words, the thread's table of live sessions, and the character routines
// that know their session from a place of their own.
//
// User words. The module hands two 32-bit words back with every routine
// call. Rather than splitting a pointer over them, the host keeps a fixed
// table of live sessions for each thread (kMaxSessions slots). The module
// calls the routines on the thread that called the entry point, so a
// routine looks its session up in the table of the thread it runs on. A
// session's words are
//
//   user1 = its slot index + 1      (never 0)
//   user2 = kUserTag, 0x46465443    (the ASCII letters "FFTC")
//
// The routines the host registers look the session up from user1 and check
// user2; a call whose words name no live session reaches no sink and is
// counted in StrayCalls(). The words are small and the same from run to
// run: the first session of every thread is 1, so a document's output is
// the same whichever worker thread converts it.
//
// The lookup runs once per character: Find is inline, and the table of
// live sessions of the thread is an inline thread-local with a constant
// initialiser, so it is read without a wrapper call (in a program, one
// load at a fixed offset from the thread pointer; in a shared object
// loaded later, such as the Python extension, a __tls_get_addr call).
//
// The character routine. A sink that names character routines of its own
// (Sink::SessionCharRoutines) has its session take one of kCharRoutines
// process-wide places: each place has a routine of its own that knows its
// session from the place, with no thread-local at all, and checks that the
// words are that session's; words that name another session are looked up
// in the thread's table as before, so every call reaches the same sink it
// would reach through the table. When every place is taken the session
// registers its sink's routine that looks the words up in the table.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <utility>

#include "fftfilter.h"
#include "host/sink.h"

namespace fft::host {

inline constexpr uint32_t kUserTag = 0x46465443;  // "FFTC"
inline constexpr size_t kMaxSessions = 64;
// Sessions of the whole process whose character routine knows its session
// without a lookup.
inline constexpr size_t kCharRoutines = 64;

// Calls whose user words named no live session, since the process started.
uint64_t StrayCalls();

// A sink's character routines (Sink::SessionCharRoutines): one for each
// place, and the one that looks the session up from the words.
struct CharRoutineTable {
    std::array<SOEmitCharFunc, kCharRoutines> placed;
    SOEmitCharFunc lookingUp;
};

// What the module's routine calls reach of a session: its sink, its words,
// the character routines it was started with, and the first exception its
// sink threw, held for the entry point during which it happened so that it
// never crosses into the module.
class RoutineTarget {
   public:
    RoutineTarget(const RoutineTarget&) = delete;
    RoutineTarget& operator=(const RoutineTarget&) = delete;

    uint32_t user1() const { return user1_; }
    uint32_t user2() const { return kUserTag; }
    Sink& sink() { return sink_; }
    void Hold(std::exception_ptr failure) {
        if (!held_) held_ = std::move(failure);
    }

   protected:
    explicit RoutineTarget(Sink& sink) : sink_(sink) {}
    ~RoutineTarget() = default;

    // The slot of this thread's table it holds (user1 - 1); kMaxSessions
    // when none. Claim gives it the first free one, if any.
    bool ClaimSlot();
    void ReleaseSlot();
    // Takes a free place for the character routine of table, which the sink
    // named: the routine of that place, or table's looking-up one when every
    // place is taken. Released by ReleaseCharPlace.
    SOEmitCharFunc ClaimCharPlace(const CharRoutineTable& table);
    void ReleaseCharPlace();

    Sink& sink_;
    size_t slot_ = kMaxSessions;
    uint32_t user1_ = 0;
    std::exception_ptr held_;

   private:
    friend struct SessionDispatch;

    size_t charPlace_ = kCharRoutines;  // its place for the character routine, if it has one
    // The sink's own character routines it was started with, or null.
    const CharRoutineTable* charRoutines_ = nullptr;
};

namespace detail {
// This thread's live sessions; index = user1 - 1.
inline thread_local std::array<RoutineTarget*, kMaxSessions> t_liveSessions{};
// Counts a call that named no live session; returns 0, the routine's
// answer to it.
int32_t CountStrayCall();
// The session each place's character routine serves, or null while the
// place is free. A place is written by the thread of its session, which is
// the only one whose module calls its routine.
// Each place has a cache line of its own: the routine reads its place once
// per character, and while eight places shared a line every session that
// started or ended on any thread took that line from the threads reading
// the others (measured in bench/README.md, "Figures behind the host").
struct alignas(64) CharPlace {
    std::atomic<RoutineTarget*> session{nullptr};
};
[[gnu::visibility("hidden")]] extern std::array<CharPlace, kCharRoutines> g_charRoutineSessions;
}  // namespace detail

struct SessionDispatch {
    // The live session of this thread that the user words name, or null
    // (the call is then counted in StrayCalls()).
    static RoutineTarget* Find(uint32_t user1, uint32_t user2) {
        RoutineTarget* const session = Named(user1, user2);
        if (session == nullptr) [[unlikely]]
            detail::CountStrayCall();
        return session;
    }

    // The character routines for a session whose sink is a Target, which
    // reach it with no virtual call; Target's SessionCharRoutines returns
    // &Session::CharRoutines<Target>. Target has two members (both final or
    // non-virtual):
    //   bool PutCharQuickly(uint32_t ch) noexcept
    //       takes the character when it can without anything that may
    //       throw (the common case) and says whether it did;
    //   void EmitChar(uint32_t ch)
    //       takes it in every case, as the generic routine would.
    // Only the second runs inside a try, so the common path keeps no state
    // for a handler.
    template <class Target>
    static const CharRoutineTable CharRoutines;

   private:
    template <class Target, size_t... Places>
    static constexpr CharRoutineTable PlacedCharRoutines(std::index_sequence<Places...>) {
        return {{&PlacedCharRoutine<Target, Places>...}, &LookingUpCharRoutine<Target>};
    }
    // Every path but the common one ends in a jump, so that one saves no
    // registers. Always inlined: a call of its own would cost the common
    // path a jump and the setup of its arguments, and whether the compiler
    // inlines it otherwise changes with the size of Target's quick path.
    template <class Target>
    [[gnu::always_inline]] static int32_t TakeChar(RoutineTarget& session, uint32_t ch) {
        if (static_cast<Target&>(session.sink_).Target::PutCharQuickly(ch)) [[likely]]
            return 0;
        return EmitCharHeld<Target>(session, ch);
    }
    template <class Target, size_t Place>
    static int32_t PlacedCharRoutine(uint32_t ch, uint32_t user1, uint32_t user2) {
        RoutineTarget* const session =
            detail::g_charRoutineSessions[Place].session.load(std::memory_order_relaxed);
        if (session == nullptr || user1 != session->user1_ || user2 != kUserTag) [[unlikely]]
            return LookingUpCharRoutine<Target>(ch, user1, user2);
        return TakeChar<Target>(*session, ch);
    }
    // The words may name a session of this thread whose sink is not a
    // Target (another type's table, or none): that one takes the character
    // through its virtual EmitChar, as the generic routine would give it.
    template <class Target>
    [[gnu::noinline]] static int32_t LookingUpCharRoutine(uint32_t ch, uint32_t user1,
                                                          uint32_t user2) {
        RoutineTarget* const session = Named(user1, user2);
        if (session == nullptr) [[unlikely]]
            return detail::CountStrayCall();
        if (session->charRoutines_ != &CharRoutines<Target>) [[unlikely]]
            return EmitCharVirtually(*session, ch);
        return TakeChar<Target>(*session, ch);
    }
    // The generic routine's call: the sink's EmitChar, what it throws held.
    [[gnu::noinline]] static int32_t EmitCharVirtually(RoutineTarget& session, uint32_t ch);
    // Find without counting.
    static RoutineTarget* Named(uint32_t user1, uint32_t user2) {
        // user1 - 1 wraps for 0, so one unsigned comparison checks both ends.
        const uint32_t index = user1 - 1;
        if (user2 != kUserTag || index >= kMaxSessions) [[unlikely]]
            return nullptr;
        return detail::t_liveSessions[index];
    }
    template <class Target>
    [[gnu::noinline]] static int32_t EmitCharHeld(RoutineTarget& session, uint32_t ch) {
        try {
            static_cast<Target&>(session.sink_).Target::EmitChar(ch);
        } catch (...) {
            session.Hold(std::current_exception());
        }
        return 0;
    }
};

template <class Target>
constinit const CharRoutineTable SessionDispatch::CharRoutines =
    SessionDispatch::PlacedCharRoutines<Target>(std::make_index_sequence<kCharRoutines>());

}  // namespace fft::host
