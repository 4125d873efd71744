#include "python/src/threaded_sink.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace fft::python {

ThreadedSink::ThreadedSink(formats::ByteSink& target) : target_(target) {
    pool_.reset(new (std::nothrow) char[kChunks * kChunkSize]);
    if (!pool_) return;
    current_ = pool_.get();
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        pool_.reset();  // no thread to be had: written straight through
    }
}

ThreadedSink::~ThreadedSink() {
    if (!threaded()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    chunkHanded_.notify_one();
    thread_.join();
}

int ThreadedSink::Write(std::string_view bytes) {
    if (!threaded()) return target_.Write(bytes);
    if (const int error = error_.load(std::memory_order_relaxed); error != 0) return error;
    while (!bytes.empty()) {
        const size_t take = std::min(kChunkSize - used_, bytes.size());
        std::memcpy(current_ + used_, bytes.data(), take);
        used_ += take;
        bytes.remove_prefix(take);
        if (used_ == kChunkSize) Hand();
    }
    return error_.load(std::memory_order_relaxed);
}

int ThreadedSink::Flush() {
    if (!threaded()) return target_.Flush();
    if (used_ > 0) Hand();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        chunkTaken_.wait(lock, [this] { return taken_ == handed_; });
    }
    if (const int error = error_.load(std::memory_order_relaxed); error != 0) return error;
    return target_.Flush();
}

void ThreadedSink::Hand() {
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_[handed_ % kChunks] = used_;
    ++handed_;
    chunkHanded_.notify_one();
    chunkTaken_.wait(lock, [this] { return handed_ - taken_ < kChunks; });
    current_ = pool_.get() + (handed_ % kChunks) * kChunkSize;
    used_ = 0;
}

// What the target throws cannot leave this thread (it would end the
// process): it becomes the failure the writer is told of, out of memory for
// a text that could not grow, a failed write for anything else.
int ThreadedSink::WriteHeld(std::string_view chunk) {
    try {
        return target_.Write(chunk);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

void ThreadedSink::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        chunkHanded_.wait(lock, [this] { return taken_ < handed_ || stopping_; });
        // Stopped before Flush took everything: the output is given up.
        if (stopping_) return;
        const size_t slot = taken_ % kChunks;
        const std::string_view chunk(pool_.get() + slot * kChunkSize, sizes_[slot]);
        lock.unlock();
        // After a failure the chunks are only taken, so the writer never
        // waits for room that a failed sink would not make.
        if (error_.load(std::memory_order_relaxed) == 0) {
            const int error = WriteHeld(chunk);
            if (error != 0) error_.store(error, std::memory_order_relaxed);
        }
        lock.lock();
        ++taken_;
        chunkTaken_.notify_one();
    }
}

}  // namespace fft::python
