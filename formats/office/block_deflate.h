// Raw deflate data of one stream of bytes, made in blocks on worker
// threads so that a large part of an office package is compressed beside
// the conversion that writes it, not after each piece of it.
//
// The bytes are cut into blocks of kBlock bytes. Each block is deflated on
// its own, primed with the kDictionary bytes before it (so it finds the
// repeats a single stream would) and ended with a sync flush, which leaves
// it on a byte boundary; the last ends the stream. Blocks joined in order
// are one deflate stream, and the same bytes give the same stream however
// many threads made it. A stream that ends within its first block is
// deflated on the calling thread and starts no thread; past it, up to
// kWorkers threads (fewer on a machine of fewer processors, or where no
// more can be started; none at all, and the calling thread deflates) take
// the blocks, kInFlight at most waiting or being deflated at once, so memory
// stays bounded: about kInFlight blocks and their output.
//
// One calling thread: Write and Finish hand the deflated bytes to out, in
// order, on that thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fft::formats {

class BlockDeflate {
   public:
    static constexpr size_t kBlock = size_t{512} << 10;
    static constexpr size_t kDictionary = size_t{32} << 10;  // deflate's window
    static constexpr unsigned kWorkers = 3;
    static constexpr size_t kInFlight = 2 * kWorkers;

    // out takes the deflated bytes; level is zlib's (1 the fastest).
    BlockDeflate(int level, std::function<void(std::string_view)> out);
    // Stops the workers; what was not finished is dropped.
    ~BlockDeflate();
    BlockDeflate(const BlockDeflate&) = delete;
    BlockDeflate& operator=(const BlockDeflate&) = delete;

    // False once deflate has failed (failure() says how); nothing more is
    // deflated then.
    bool Write(std::string_view bytes);
    // The rest of the stream and its end.
    bool Finish();
    // zlib's words for a failure, empty while there is none.
    const std::string& failure() const { return failure_; }

   private:
    struct Block;
    class Compressor;

    // Hands the full block on (or, at the end, the last) and starts the next.
    bool Submit(bool last);
    // Writes the blocks at the front that are deflated; with wait, waits
    // for them until at most keep are left.
    bool Drain(size_t keep);
    bool Emit(Block& block);
    // Starts the workers, once.
    void StartWorkers();
    void Work();
    std::unique_ptr<Block> FreshBlock();

    int level_;
    std::function<void(std::string_view)> out_;
    std::string failure_;
    std::unique_ptr<Block> filling_;
    std::unique_ptr<Compressor> own_;  // the calling thread's, for the first block
    std::vector<std::unique_ptr<Block>> spare_;
    bool threaded_ = false;  // the workers were started (as many as could be)

    // Shared with the workers.
    std::mutex mutex_;
    std::condition_variable work_;  // a block to deflate, or stop
    std::condition_variable done_;  // a block deflated
    std::deque<Block*> todo_;
    std::deque<std::unique_ptr<Block>> inFlight_;  // in the stream's order
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace fft::formats
