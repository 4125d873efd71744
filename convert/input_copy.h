// A copy of an input that cannot seek (standard input, a FIFO, a pipe that
// process substitution names /dev/fd/N) in a temporary file, since the
// module positions its input freely.
//
// The copy is unnamed where the file system allows it, so it vanishes with
// the process however that ends, and is read through /proc/self/fd;
// otherwise (or without /proc) it is a named file removed when the
// InputCopy goes or on a signal (see WatchTemporary).
#pragma once

#include <optional>
#include <string>

namespace fft::convert {

class InputCopy {
   public:
    InputCopy() = default;
    ~InputCopy();
    InputCopy(const InputCopy&) = delete;
    InputCopy& operator=(const InputCopy&) = delete;

    // Copies everything read from fd, up to its end, into a new file in
    // TMPDIR (else /tmp). shown names the source in messages ("standard
    // input", "'pipe'"); tag is part of a named copy's name
    // ("fftconv-TAG.XXXXXX"). With recogniseAs given (the input's name in
    // messages), the start of the input is recognised (RecogniseFft) once
    // it is read, and an input that does not look like Final-Form Text is
    // refused then, with the line its conversion would give, before the
    // rest is read or anything is copied: a stream of any size, or one that
    // never ends, fills no temporary folder. On failure returns false with
    // a one-line reason.
    bool Make(int fd, const std::string& shown, const char* tag, std::string& error,
              const std::optional<std::string>& recogniseAs = std::nullopt);
    // Opens path (waiting for a writer when it is a FIFO) and copies it.
    bool MakeOf(const std::string& path, const std::string& shown, std::string& error,
                const std::optional<std::string>& recogniseAs = std::nullopt);
    // The path the copy is read through.
    const std::string& path() const { return path_; }

   private:
    int fd_ = -1;
    std::string path_;
    std::string named_;  // the copy's name, when it has one
    int watch_ = -1;
};

}  // namespace fft::convert
