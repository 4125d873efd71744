/*
 * Gives stdio writers a stream whose bytes land in a spool, through fopencookie. Write receives
 * what stdio flushes, and CopyTo replays the spool later. Close comes before CopyTo, since bytes
 * still buffered reach the spool only when fclose flushes them.
 */
#include "fftconv/held_output.h"

#include <cerrno>

#include "formats/output_stream.h"

namespace fft::fftconv {

std::unique_ptr<HeldOutput> HeldOutput::Open() {
    std::unique_ptr<HeldOutput> held(new HeldOutput());
    cookie_io_functions_t io{};
    io.write = &HeldOutput::Write;
    held->stream_ = ::fopencookie(held.get(), "w", io);
    if (held->stream_ == nullptr) return nullptr;
    return held;
}

HeldOutput::~HeldOutput() {
    // Without a Close, this still flushes into spool_, which outlives the destructor's body.
    if (stream_ != nullptr) std::fclose(stream_);
}

ssize_t HeldOutput::Write(void* cookie, const char* data, size_t size) {
    formats::SpoolFile& spool = static_cast<HeldOutput*>(cookie)->spool_;
    spool.Write(std::string_view(data, size));
    if (spool.error() != 0) {
        errno = spool.error();
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool HeldOutput::Close() {
    const int closed = std::fclose(stream_);
    // Cleared even on failure, so the destructor does not close the stream twice.
    stream_ = nullptr;
    if (spool_.error() != 0) errno = spool_.error();
    return closed == 0 && spool_.error() == 0;
}

bool HeldOutput::CopyTo(std::FILE* out) {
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

}  // namespace fft::fftconv
