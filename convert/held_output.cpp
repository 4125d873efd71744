#include "convert/held_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "formats/output/spool_file.h"
#include "formats/output/temporary_file.h"
#include "host/last_error.h"

namespace fft::convert {

using host::LastError;

bool HeldMemory::Take(size_t bytes) {
    size_t held = held_.load(std::memory_order_relaxed);
    do {
        if (bytes > limit_ - held) return false;
    } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
    size_t peak = peak_.load(std::memory_order_relaxed);
    while (held + bytes > peak &&
           !peak_.compare_exchange_weak(peak, held + bytes, std::memory_order_relaxed)) {
    }
    return true;
}

OutputHold::~OutputHold() {
    FreeReturned();
    if (file_ != nullptr) std::fclose(file_);
}

void OutputHold::Begin() {
    FreeReturned();
    current_.clear();
    // The outputs in the file are copied out in the order they were
    // written, so what has been copied is the file's start, up to read.
    const uint64_t read = readEnd_.load(std::memory_order_acquire);
    if (read == fileEnd_) {
        // Nothing in the file waits: the next output starts it again, over
        // what it holds, and a large file gives its disk back.
        if (fileEnd_ > kKeptFile && ::ftruncate(::fileno(file_), 0) != 0) {
            // Kept at its size, and written over.
        }
        fileEnd_ = 0;
        cut_ = 0;
        readEnd_.store(0, std::memory_order_relaxed);
    } else if (read - cut_ >= kKeptFile) {
        // Outputs after those copied still wait: the copied ones' disk goes
        // back as a hole, where the file system cuts them.
        if (::fallocate(::fileno(file_), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                        static_cast<off_t>(cut_), static_cast<off_t>(read - cut_)) != 0) {
            // Given back when the file starts again.
        }
        cut_ = read;
    }
    start_ = fileEnd_;
    error_ = 0;
}

int OutputHold::Write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return error_;
    formats::SpoolBytes(current_, memoryLimit_, bytes,
                        [this](std::string_view piece) { Spill(piece); });
    return error_;
}

std::unique_ptr<HeldOutput> OutputHold::End() {
    auto held = std::make_unique<HeldOutput>();
    // The end in memory is held there while the batch's bound takes it,
    // else it goes on in the file and the buffer stays for the next output.
    // A buffer more than twice the size of what it holds gives a copy of
    // its bytes, so that a small output never counts a large buffer.
    if (!current_.empty()) {
        std::string memory;
        if (current_.capacity() / 2 > current_.size()) memory.assign(current_);
        const bool copied = !memory.empty();
        const size_t counted = copied ? memory.capacity() : current_.capacity();
        if (memory_.Take(counted)) {
            held->memory = copied ? std::move(memory) : std::exchange(current_, std::string());
            held->counted = counted;
        } else {
            Spill(current_);
            current_.clear();
        }
    }
    if (error_ != 0) {
        if (held->counted != 0) memory_.Give(held->counted);
        fileEnd_ = start_;
        errno = error_;
        return nullptr;
    }
    held->fileOffset = start_;
    held->fileSize = fileEnd_ - start_;
    return held;
}

void OutputHold::Drop() {
    fileEnd_ = start_;
    current_.clear();
}

void OutputHold::Spill(std::string_view bytes) {
    if (error_ != 0) return;
    errno = 0;
    if (file_ == nullptr) {
        file_ = formats::OpenTemporaryFile();
        if (file_ == nullptr) {
            error_ = LastError();
            return;
        }
    }
    const int fd = ::fileno(file_);
    while (!bytes.empty()) {
        const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(fileEnd_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error_ = n == 0 ? EIO : LastError();
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
        fileEnd_ += static_cast<uint64_t>(n);
    }
}

bool OutputHold::CopyOut(std::unique_ptr<HeldOutput> held, formats::OutputStream& out,
                         std::string& piece) {
    int error = 0;
    if (held->fileSize != 0) {
        constexpr size_t kPiece = size_t{1} << 16;
        piece.resize(kPiece);
        const int fd = ::fileno(file_);
        uint64_t offset = held->fileOffset;
        const uint64_t end = held->fileOffset + held->fileSize;
        // An output at the file's start, as a large one mostly is, goes by
        // the sink's own copy: inside the kernel where the sink takes one.
        if (offset == 0) {
            out.WriteFromFile(fd, end);
            offset = end;
        }
        while (offset < end && out.ok()) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, end - offset));
            errno = 0;
            const ssize_t got = ::pread(fd, piece.data(), want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                error = got == 0 ? EIO : LastError();
                break;
            }
            out.Write(std::string_view(piece.data(), static_cast<size_t>(got)));
            offset += static_cast<uint64_t>(got);
        }
        readEnd_.store(end, std::memory_order_release);
    }
    if (error == 0) out.Write(held->memory);
    GiveBack(std::move(held));
    const bool finished = out.Finish();
    if (error != 0) {
        errno = error;
        return false;
    }
    if (!finished) errno = out.error();
    return finished;
}

void OutputHold::GiveBack(std::unique_ptr<HeldOutput> held) {
    HeldOutput* const output = held.release();
    output->next = returned_.load(std::memory_order_relaxed);
    while (!returned_.compare_exchange_weak(output->next, output, std::memory_order_release,
                                            std::memory_order_relaxed)) {
    }
}

void OutputHold::FreeReturned() {
    HeldOutput* output = returned_.exchange(nullptr, std::memory_order_acquire);
    while (output != nullptr) {
        const std::unique_ptr<HeldOutput> one(std::exchange(output, output->next));
        memory_.Give(one->counted);
        // One buffer is kept for the output in progress, whose memory then
        // need not grow again.
        if (current_.capacity() < one->memory.capacity()) std::swap(current_, one->memory);
    }
}

}  // namespace fft::convert
