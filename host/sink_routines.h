// The eleven output routines a host registers with the module, written once
// over a Sink: each is a function of exactly its routine's type, because the
// module calls it through that type (and -fsanitize=function checks the
// call). Which sink a call reaches is the Users policy's to say, from the
// two user words the module hands back with every call:
//
//   struct Users {
//       // Finds the sink the words name and returns call(sink), or 0 when
//       // they name none; may check the call or hold what it throws.
//       template <typename Call>
//       static int32_t Deliver(uint32_t user1, uint32_t user2, Call call);
//   };
//
// AddressUsers, below, is the simplest policy: the words hold the sink's
// address. The session keeps a table of its own (session_dispatch.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "fftfilter.h"
#include "host/sink.h"

namespace fft::host {

template <typename Users>
struct SinkRoutines {
    static int32_t Char(uint32_t ch, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.EmitChar(ch);
            return 0;
        });
    }
    static int32_t Special(uint32_t code, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.EmitSpecial(code);
            return 0;
        });
    }
    static int32_t FontHeight(uint32_t height, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.SetFontHeight(height);
            return 0;
        });
    }
    static int32_t TabStop(const TabStopRecord* stop, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.AddTabStop(*stop);
            return 0;
        });
    }
    static int32_t Break(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) { return s.EmitBreak(kind, zero); });
    }
    static int32_t Section(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.StartSection(a, b, c);
            return 0;
        });
    }
    static int32_t Failure(uint32_t code, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.ReportFailure(code);
            return 0;
        });
    }
    static int32_t FontId(uint32_t id, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.SetFontId(id);
            return 0;
        });
    }
    static int32_t LineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2,
                              uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.SetLineHeight(three, height, zero1, zero2);
            return 0;
        });
    }
    static int32_t CharSet(uint32_t charSet, uint32_t u1, uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.SetCharSet(charSet);
            return 0;
        });
    }
    static int32_t Property(uint32_t code, uint32_t x, uint32_t y, uint32_t z, uint32_t u1,
                            uint32_t u2) {
        return Users::Deliver(u1, u2, [&](Sink& s) {
            s.SetProperty(code, x, y, z);
            return 0;
        });
    }

    static_assert(std::is_same_v<decltype(&Char), SOEmitCharFunc>);
    static_assert(std::is_same_v<decltype(&Special), SOEmitSpecialFunc>);
    static_assert(std::is_same_v<decltype(&FontHeight), SOSetFontHeightFunc>);
    static_assert(std::is_same_v<decltype(&TabStop), SOAddTabStopFunc>);
    static_assert(std::is_same_v<decltype(&Break), SOEmitBreakFunc>);
    static_assert(std::is_same_v<decltype(&Section), SOStartSectionFunc>);
    static_assert(std::is_same_v<decltype(&Failure), SOReportFailureFunc>);
    static_assert(std::is_same_v<decltype(&FontId), SOSetFontIdFunc>);
    static_assert(std::is_same_v<decltype(&LineHeight), SOSetLineHeightFunc>);
    static_assert(std::is_same_v<decltype(&CharSet), SOSetCharSetFunc>);
    static_assert(std::is_same_v<decltype(&Property), SOSetPropertyFunc>);

    // Registers all eleven on proc through setSoRtn (VwSetSoRtn, or the
    // entry a loaded module's table gives), charRoutine in place of Char
    // when it is given. Each routine is stored in the slot's generic type;
    // the module casts it back before calling.
    using SetSoRtn = void (*)(int16_t, SORoutine, FilterProc*);
    static void Register(SetSoRtn setSoRtn, FilterProc* proc,
                         SOEmitCharFunc charRoutine = nullptr) {
        setSoRtn(FFT_SO_EMIT_CHAR,
                 charRoutine != nullptr ? AsRoutine(charRoutine) : AsRoutine(&Char), proc);
        setSoRtn(FFT_SO_EMIT_SPECIAL, AsRoutine(&Special), proc);
        setSoRtn(FFT_SO_SET_FONT_HEIGHT, AsRoutine(&FontHeight), proc);
        setSoRtn(FFT_SO_ADD_TAB_STOP, AsRoutine(&TabStop), proc);
        setSoRtn(FFT_SO_EMIT_BREAK, AsRoutine(&Break), proc);
        setSoRtn(FFT_SO_START_SECTION, AsRoutine(&Section), proc);
        setSoRtn(FFT_SO_REPORT_FAILURE, AsRoutine(&Failure), proc);
        setSoRtn(FFT_SO_SET_FONT_ID, AsRoutine(&FontId), proc);
        setSoRtn(FFT_SO_SET_LINE_HEIGHT, AsRoutine(&LineHeight), proc);
        setSoRtn(FFT_SO_SET_CHAR_SET, AsRoutine(&CharSet), proc);
        setSoRtn(FFT_SO_SET_PROPERTY, AsRoutine(&Property), proc);
    }

   private:
    template <typename Fn>
    static SORoutine AsRoutine(Fn fn) {
        return reinterpret_cast<SORoutine>(fn);
    }
};

// User words that hold the sink's address, user1 its low half and user2 its
// high half: for a host with one sink per instance whose calls all arrive
// while the sink lives (tests, fuzzers, benchmarks).
struct AddressUsers {
    static uint32_t User1(const Sink& sink) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&sink));
    }
    static uint32_t User2(const Sink& sink) {
        return static_cast<uint32_t>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&sink)) >>
                                     32);
    }
    static Sink& Of(uint32_t user1, uint32_t user2) {
        const uint64_t address = (uint64_t{user2} << 32) | user1;
        return *reinterpret_cast<Sink*>(static_cast<uintptr_t>(address));
    }
    template <typename Call>
    static int32_t Deliver(uint32_t user1, uint32_t user2, Call call) {
        return call(Of(user1, user2));
    }
};

}  // namespace fft::host
