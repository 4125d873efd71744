// Driving one document through a loaded module, in the host's order, with
// the module's output routines reaching a C++ sink.
//
//   Session::Start   VwAllocProc, VwLocalUp, VwSetSoRtn for the eleven
//                    routines, VwSetUser
//   Open, Section    VwStreamOpen, VwStreamSection
//   Read             VwStreamRead (0: stopped at a paragraph break,
//                    -1: the document has ended)
//   Record, Restore  VwStreamTell + VwGetData, VwStreamSeek + VwSetData
//   Close / ~Session VwLocalDown, VwFreeProc
//
// The module's routine calls reach the session through its user words
// (session_dispatch.h).
//
// A session is started, used and destroyed on one thread; many threads may
// each run their own sessions at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "fftfilter.h"
#include "host/module.h"
#include "host/session_dispatch.h"
#include "host/sink.h"

namespace fft::host {

// A position recorded between reads: the stream offset and the save data.
struct Position {
    uint32_t offset = 0;
    std::array<unsigned char, FFT_SAVE_DATA_SIZE> saveData{};
};

class Session : public RoutineTarget {
   public:
    // Sets up one document over file with sink receiving the calls. The
    // module, the file and the sink are not owned and must outlive the
    // session. On failure returns
    // null with a one-line reason in error: no free session slot, VwAllocProc
    // answered null, or VwLocalUp gave no stream (the instance is then freed
    // again).
    static std::unique_ptr<Session> Start(const Module& module, HostFile* file, Sink& sink,
                                          std::string& error);

    ~Session();  // Close(), then the slot is given back
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // VwStreamOpen into info (zeroed first); returns its result.
    int32_t Open(FileTypeInfo& info);
    // VwStreamSection; returns its result.
    int32_t Section();
    // VwStreamRead; returns its result.
    int32_t Read();

    // VwStreamTell and VwGetData.
    Position Record();
    // VwStreamSeek and VwSetData; returns VwStreamSeek's result.
    int32_t Restore(const Position& position);

    // VwLocalDown and VwFreeProc; returns the HostFile the module handed
    // back. Later calls do nothing and return null.
    HostFile* Close();

    // The character routines for a session whose sink is a Target
    // (SessionDispatch::CharRoutines).
    template <class Target>
    static constexpr const CharRoutineTable& CharRoutines = SessionDispatch::CharRoutines<Target>;

   private:
    Session(const EntryPoints& entries, Sink& sink);
    // Rethrows what the sink threw during the entry point that has just
    // returned (RoutineTarget::Hold).
    void RethrowHeld();

    const EntryPoints& entries_;
    FilterProc* proc_ = nullptr;
    LocalStream* stream_ = nullptr;
};

}  // namespace fft::host
