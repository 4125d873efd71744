// The C++ face of the module's eleven output routines: a host gives a
// session a Sink, and every routine call of the document arrives at it.
#pragma once

#include <cstdint>

#include "fftfilter.h"

namespace fft::host {

struct CharRoutineTable;  // session_dispatch.h

// Receives the module's output-routine calls, one virtual per routine with
// that routine's own arguments (the user words are the session's, see
// Session::user1/user2). The default bodies ignore the call; EmitBreak's
// answer is returned to the module: 1 stops the read at a paragraph break,
// 0 goes on.
class Sink {
   public:
    virtual ~Sink() = default;
    virtual void EmitChar(uint32_t /*ch*/) {}
    virtual void EmitSpecial(uint32_t /*code*/) {}
    virtual void SetFontHeight(uint32_t /*height*/) {}
    // The record is the module's and valid only during the call.
    virtual void AddTabStop(const TabStopRecord& /*stop*/) {}
    virtual int32_t EmitBreak(uint32_t /*kind*/, uint32_t /*zero*/) { return 0; }
    virtual void StartSection(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {}
    virtual void ReportFailure(uint32_t /*code*/) {}
    virtual void SetFontId(uint32_t /*id*/) {}
    virtual void SetLineHeight(uint32_t /*three*/, int32_t /*height*/, uint32_t /*zero1*/,
                               uint32_t /*zero2*/) {}
    virtual void SetCharSet(uint32_t /*charSet*/) {}
    virtual void SetProperty(uint32_t /*code*/, uint32_t /*x*/, uint32_t /*y*/, uint32_t /*z*/) {}

    // The SOEmitChar routines a session chooses from for this sink in
    // place of the generic one, or null for the generic one. A sink whose
    // EmitChar is final returns &Session::CharRoutines<ItsClass>
    // (session_dispatch.h), which reach that EmitChar with no virtual call: the
    // character routine is the one call the module makes per byte of text.
    virtual const CharRoutineTable* SessionCharRoutines() const { return nullptr; }
};

}  // namespace fft::host
