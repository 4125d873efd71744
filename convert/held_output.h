// The output of one input in a batch, held in a SpoolFile until its turn on
// standard output: writers write into sink(), through an OutputStream.
#pragma once

#include "formats/output/byte_sink.h"
#include "formats/output/spool_file.h"

namespace fft::convert {

class HeldOutput {
   public:
    // Where the output is written while it is held.
    formats::ByteSink& sink() { return spool_; }
    // Copies everything held to out and flushes it; false with errno set on
    // failure.
    bool CopyTo(formats::ByteSink& out);

   private:
    formats::SpoolFile spool_;
};

}  // namespace fft::convert
