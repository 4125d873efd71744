// A ByteSink that passes the bytes written to it on to another sink from a
// thread of its own, so that the other sink's work (decoding a large result
// into its str, and the first touch of each of the str's pages) runs beside
// the conversion instead of inside it. The bytes are copied into chunks of a
// small pool, which the thread takes in order: nothing is allocated per
// chunk, and the writer waits only while every chunk is still being taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "formats/output/byte_sink.h"

namespace fft::python {

class ThreadedSink final : public formats::ByteSink {
   public:
    static constexpr size_t kChunkSize = size_t{256} << 10;
    static constexpr size_t kChunks = 4;

    // target must outlive the sink. Where no thread (or no pool) can be
    // had, the bytes go straight to target on the writer's thread.
    explicit ThreadedSink(formats::ByteSink& target);
    // Stops the thread and waits for it; chunks it has not taken yet are
    // dropped (a conversion that ends without Flush has failed).
    ~ThreadedSink() override;
    ThreadedSink(const ThreadedSink&) = delete;
    ThreadedSink& operator=(const ThreadedSink&) = delete;

    // 0, or the first failure target answered for an earlier chunk; the
    // bytes after a failure are dropped.
    int Write(std::string_view bytes) override;
    // Hands on the last chunk and waits until target has taken every byte,
    // then flushes target: the first failure, or 0. Once it returns, target
    // is touched by no other thread until the next Write.
    int Flush() override;
    // Whether the bytes go through the thread.
    bool threaded() const { return thread_.joinable(); }

   private:
    void Run();
    // The target's Write, with what it throws turned into an errno.
    int WriteHeld(std::string_view chunk);
    // Gives the filled chunk to the thread and waits for the next one to
    // be free.
    void Hand();

    formats::ByteSink& target_;
    std::unique_ptr<char[]> pool_;  // kChunks chunks of kChunkSize bytes
    // The writer's own: the chunk being filled and the bytes in it.
    char* current_ = nullptr;
    size_t used_ = 0;

    std::mutex mutex_;
    std::condition_variable chunkHanded_;  // the thread waits for a chunk or the end
    std::condition_variable chunkTaken_;   // the writer waits for a free chunk
    // Chunk n of the output sits in the pool at n % kChunks; the writer
    // fills chunk handed_ once chunk handed_ - kChunks is taken.
    uint64_t handed_ = 0;
    uint64_t taken_ = 0;
    size_t sizes_[kChunks] = {};
    bool stopping_ = false;
    std::atomic<int> error_{0};
    std::thread thread_;
};

}  // namespace fft::python
