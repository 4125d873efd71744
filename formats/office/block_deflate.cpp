#include "formats/office/block_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace fft::formats {
namespace {

// Raw deflate data, no zlib header, with the largest window.
constexpr int kRawWindowBits = -15;
constexpr int kMemoryLevel = 8;  // zlib's default

// The workers a stream may use on this machine: one processor is the
// converter's own.
unsigned WorkersHere() {
    // hardware_concurrency gives 0 when the count is unknown; that must not reach the subtraction,
    // where unsigned 0 - 1 would wrap. 2 processors give one worker, 8 give min(7, 3) = 3.
    const unsigned processors = std::thread::hardware_concurrency();
    return processors <= 1 ? 0 : std::min(processors - 1, BlockDeflate::kWorkers);
}

}  // namespace

struct BlockDeflate::Block {
    std::string dictionary;  // the bytes before the block's, at most kDictionary
    std::string input;
    std::string output;
    bool last = false;
    bool done = false;
    std::string failure;  // zlib's words, where deflate failed
};

// A deflate stream made once and reset for each block.
class BlockDeflate::Compressor {
   public:
    explicit Compressor(int level) {
        started_ = deflateInit2(&stream_, level, Z_DEFLATED, kRawWindowBits, kMemoryLevel,
                                Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Compressor() {
        if (started_) deflateEnd(&stream_);
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    void Deflate(Block& block) {
        if (!started_) {
            block.failure = "cannot start deflate: out of memory";
            return;
        }
        // The reset keeps the level and the memory but forgets the window, so the dictionary is
        // set again after it and before the first deflate call.
        deflateReset(&stream_);
        if (!block.dictionary.empty()) {
            deflateSetDictionary(&stream_, reinterpret_cast<const Bytef*>(block.dictionary.data()),
                                 static_cast<uInt>(block.dictionary.size()));
        }
        stream_.next_in = reinterpret_cast<Bytef*>(block.input.data());
        stream_.avail_in = static_cast<uInt>(block.input.size());
        const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
        // Room for the whole block in one call as a rule.
        const size_t room = deflateBound(&stream_, static_cast<uLong>(block.input.size())) + 16;
        block.output.clear();
        int status = Z_OK;
        // A full buffer may mean that more output is pending, so deflate is called again until it
        // leaves room; the last block must reach Z_STREAM_END as well. Z_BUF_ERROR only says that
        // no progress was possible and is not taken as a failure.
        do {
            const size_t had = block.output.size();
            block.output.resize(had + room);
            stream_.next_out = reinterpret_cast<Bytef*>(block.output.data() + had);
            stream_.avail_out = static_cast<uInt>(room);
            status = deflate(&stream_, flush);
            block.output.resize(had + room - stream_.avail_out);
            if (status == Z_STREAM_ERROR) {
                block.failure = std::string("deflate failed: ") +
                                (stream_.msg != nullptr ? stream_.msg : "stream error");
                return;
            }
        } while (stream_.avail_out == 0 || (block.last && status != Z_STREAM_END));
    }

   private:
    z_stream stream_{};
    bool started_ = false;
};

BlockDeflate::BlockDeflate(int level, std::function<void(std::string_view)> out)
    : level_(level), out_(std::move(out)) {
    filling_ = FreshBlock();
}

BlockDeflate::~BlockDeflate() {
    {
        // Set under the mutex, so that a worker between testing its condition and going to sleep
        // cannot miss the stop.
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

// Recycles a block for the capacity of its strings. Deflate clears the old output; failure needs
// no reset, since a failed block sets failure_, after which nothing is submitted.
std::unique_ptr<BlockDeflate::Block> BlockDeflate::FreshBlock() {
    std::unique_ptr<Block> block;
    if (spare_.empty()) {
        block = std::make_unique<Block>();
        block->input.reserve(kBlock);
    } else {
        block = std::move(spare_.back());
        spare_.pop_back();
        block->input.clear();
        block->dictionary.clear();
        block->last = block->done = false;
    }
    return block;
}

bool BlockDeflate::Write(std::string_view bytes) {
    while (!bytes.empty() && failure_.empty()) {
        const size_t take = std::min(bytes.size(), kBlock - filling_->input.size());
        filling_->input.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // A stream of exactly kBlock bytes is submitted here as not last, and Finish then ends it
        // with an empty block.
        if (filling_->input.size() == kBlock) Submit(false);
    }
    return failure_.empty();
}

bool BlockDeflate::Finish() {
    if (!failure_.empty()) return false;
    Submit(true);
    Drain(0);
    return failure_.empty();
}

bool BlockDeflate::Submit(bool last) {
    std::unique_ptr<Block> block = std::exchange(filling_, FreshBlock());
    block->last = last;
    const size_t tail = std::min(block->input.size(), kDictionary);
    // Copied before the block is handed on, as Drain may emit and recycle it. A full block gives
    // its bytes 491520 to 524287.
    filling_->dictionary.assign(block->input, block->input.size() - tail, tail);
    if (!threaded_ && !last) StartWorkers();
    // A stream of one block, a machine of one processor, or no thread to
    // be had: deflated here.
    if (workers_.empty()) {
        if (own_ == nullptr) own_ = std::make_unique<Compressor>(level_);
        own_->Deflate(*block);
        const bool emitted = Drain(0) && Emit(*block);
        spare_.push_back(std::move(block));
        return emitted;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        todo_.push_back(block.get());
        inFlight_.push_back(std::move(block));
    }
    work_.notify_one();
    // Leaves at most 5 blocks in flight, so that the next one makes 6.
    return Drain(kInFlight - 1);
}

void BlockDeflate::StartWorkers() {
    // Set first, so that a failed start is not tried again at the next block.
    threaded_ = true;
    const unsigned wanted = WorkersHere();
    // As many as can be started: a process at its limit of threads
    // deflates with fewer, or on its own thread.
    try {
        workers_.reserve(wanted);
        while (workers_.size() < wanted) workers_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
    }
}

// Looks at the front alone, since output must keep the stream's order; finished blocks go out even
// below keep. Emit runs outside the lock, so a slow out_ does not hold up the workers.
bool BlockDeflate::Drain(size_t keep) {
    for (;;) {
        std::unique_ptr<Block> front;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (inFlight_.empty()) return failure_.empty();
            if (!inFlight_.front()->done) {
                if (inFlight_.size() <= keep) return failure_.empty();
                done_.wait(lock, [this] { return inFlight_.front()->done; });
            }
            front = std::move(inFlight_.front());
            inFlight_.pop_front();
        }
        const bool emitted = Emit(*front);
        spare_.push_back(std::move(front));
        if (!emitted) return false;
    }
}

bool BlockDeflate::Emit(Block& block) {
    if (!failure_.empty()) return false;
    if (!block.failure.empty()) {
        failure_ = block.failure;
        return false;
    }
    if (!block.output.empty()) out_(block.output);
    return true;
}

void BlockDeflate::Work() {
    Compressor compressor(level_);
    for (;;) {
        Block* block = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return stop_ || !todo_.empty(); });
            if (stop_) return;
            block = todo_.front();
            todo_.pop_front();
        }
        // Deflated without the lock: the calling thread leaves the block's contents alone until
        // done is set, and setting it under the mutex makes the output visible to Drain.
        compressor.Deflate(*block);
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            block->done = true;
        }
        done_.notify_all();
    }
}

}  // namespace fft::formats
