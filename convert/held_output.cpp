#include "convert/held_output.h"

#include <cerrno>

#include "formats/output/output_stream.h"

namespace fft::convert {

bool HeldOutput::CopyTo(formats::ByteSink& out) {
    formats::OutputStream stream(out);
    const bool copied = spool_.CopyTo(stream);
    const bool finished = stream.Finish();
    if (!copied) {
        errno = spool_.error();
    } else if (!finished) {
        errno = stream.error();
    }
    return copied && finished;
}

}  // namespace fft::convert
