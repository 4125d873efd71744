// The stable text form of the calls a filter makes into its host: one line
// per call, as the events format writes them and as the tests compare them.
//
//   char 0xC1                    SOEmitChar, code in hex
//   special 1                    SOEmitSpecial
//   fontheight 24                SOSetFontHeight, unsigned decimal
//   tabstop 1 0x00 0x20 1152     SOAddTabStop: kind, alignChar, leaderChar,
//                                position (signed)
//   break 1 0 -> 0               SOEmitBreak: kind, second argument, and the
//                                host's answer
//   section 0 0 0                SOStartSection
//   failure 9                    SOReportFailure
//   fontid 0                     SOSetFontId, unsigned decimal
//   lineheight 3 240 0 0         SOSetLineHeight, height signed
//   charset 0x40250100           SOSetCharSet, hex
//   property 13 0 0 0            SOSetProperty: code, then x y z signed
//
// With user words shown, each line ends in " user 0xXXXXXXXX 0xXXXXXXXX".
//
// Lines for what the host itself sees (docs/events.md has the full list):
//
//   user 0x00000001 0x46465443   the user words, once before everything else
//   open -> 0 type 120 charset 0x40250100 name "IBM DCA/Final Form Text"
//                                VwStreamOpen: result and the file-type record
//   section -> 0                 VwStreamSection's result
//   read -> 0                    VwStreamRead's result (0 stopped, -1 ended)
#pragma once

#include <cstdint>
#include <string>

#include "fftfilter.h"

namespace fft::events {

std::string Char(uint32_t ch);
std::string Special(uint32_t code);
std::string FontHeight(uint32_t height);
std::string TabStop(const TabStopRecord& stop);
std::string Break(uint32_t kind, uint32_t zero, int32_t answer);
std::string Section(uint32_t a, uint32_t b, uint32_t c);
std::string Failure(uint32_t code);
std::string FontId(uint32_t id);
std::string LineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2);
std::string CharSet(uint32_t charSet);
std::string Property(uint32_t code, uint32_t x, uint32_t y, uint32_t z);

// " user 0x00000001 0x46465443"
std::string UserSuffix(uint32_t user1, uint32_t user2);

// "user 0x00000001 0x46465443"
std::string UserHeader(uint32_t user1, uint32_t user2);
// The type name is shown up to its first zero byte (at most 24 bytes), with
// '"', '\\' and bytes outside 0x20-0x7E written as \xHH.
std::string OpenResult(int32_t result, const FileTypeInfo& info);
std::string SectionResult(int32_t result);
std::string ReadResult(int32_t result);

}  // namespace fft::events
