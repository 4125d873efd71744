// The one owner of the module's process-wide options that a conversion
// asks for: the input buffer size (FFT_OPTION_BUFFER_KB) and the report of
// line ends (FFT_OPTION_LINE_ENDS).
//
// The module keeps no options of its own per instance: every VwLocalUp
// reads both from the process's store (libfftut.so), and the instance
// keeps what it read until its VwLocalDown. So a conversion sets them for
// the instance it starts by setting them in the store just before the
// start, and no other start may change them between: the starts take one
// lock, each setting what differs from what the store holds. Nothing else
// in the conversions sets these two options.
#pragma once

#include <memory>
#include <string>

#include "convert/conversion_options.h"
#include "fftfilter.h"
#include "host/module.h"
#include "host/session.h"
#include "host/sink.h"

namespace fft::convert {

// Session::Start, with the options that options asks for in place for the
// instance: line ends reported unless LineEnds::Join, the buffer of
// options.bufferKb (the module's own size when unset).
std::unique_ptr<host::Session> StartSession(const host::Module& module, HostFile* file,
                                            host::Sink& sink, const ConversionOptions& options,
                                            std::string& error);

}  // namespace fft::convert
