// The outputs of a batch's inputs, held until their turn on one sink
// (standard output) while the workers that made them go on with their
// next inputs.
//
// Each worker writes its outputs into an OutputHold of its own: up to
// kMemoryLimit bytes of an output in memory, the rest in the worker's one
// temporary file. A finished output waits as a HeldOutput: its start in
// that file, its end in memory. The memory of all the finished outputs of
// a batch is bounded together (HeldMemory): an output that finishes when
// the bound is reached goes into the file whole and keeps no memory. So a
// batch holds at most HeldMemory's limit for the outputs waiting, and each
// worker at most twice kMemoryLimit for its output in progress, however
// many outputs wait and however long; what waits beyond that is on disk,
// in one file per worker. Whoever reports copies an output out on its own
// thread (CopyOut) and hands it back to the hold that made it, which frees
// it on its own thread at its next output: a buffer freed on another
// thread goes back to its arena under that arena's lock, which the owner
// takes for its own allocations meanwhile (bench/README.md has the
// measurement). The file gives its disk back
// as the outputs in it are copied out: when nothing in it waits any more
// it starts again (emptied once it passed kKeptFile), and while some wait,
// the part copied out is cut out of it as a hole once it passes kKeptFile,
// where the file system can. So the file holds little more than the
// outputs that wait in it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

namespace fft::convert {

// The bytes of memory the finished outputs of a batch keep, against a
// limit; taken and given from any thread, without a lock.
class HeldMemory {
   public:
    // What a batch's outputs that wait for their turn may keep in memory.
    static constexpr size_t kLimit = size_t{32} << 20;

    explicit HeldMemory(size_t limit = kLimit) : limit_(limit) {}
    // Counts bytes as held, when they fit under the limit with what is
    // held already; false, counting nothing, when they do not.
    bool Take(size_t bytes);
    void Give(size_t bytes) { held_.fetch_sub(bytes, std::memory_order_relaxed); }
    size_t held() const { return held_.load(std::memory_order_relaxed); }
    // The most ever held at once.
    size_t peak() const { return peak_.load(std::memory_order_relaxed); }
    size_t limit() const { return limit_; }

   private:
    const size_t limit_;
    std::atomic<size_t> held_{0};
    std::atomic<size_t> peak_{0};
};

class OutputHold;

// A finished output waiting for its turn: fileSize bytes at fileOffset in
// its hold's file, then memory.
struct HeldOutput {
    uint64_t fileOffset = 0;
    uint64_t fileSize = 0;
    std::string memory;
    size_t counted = 0;          // of memory's capacity, in the hold's HeldMemory
    HeldOutput* next = nullptr;  // in the list of those handed back
};

class OutputHold final : public formats::ByteSink {
   public:
    // What an output in progress keeps in memory before it goes on in the
    // file; a write of at least this much goes to the file as it is.
    static constexpr size_t kMemoryLimit = size_t{64} << 10;
    // What the file keeps of outputs copied out, at most, while others
    // wait in it, or once none does.
    static constexpr uint64_t kKeptFile = uint64_t{1} << 20;

    // memory is shared with the other holds of the batch and must outlive
    // this one.
    explicit OutputHold(HeldMemory& memory, size_t memoryLimit = kMemoryLimit)
        : memory_(memory), memoryLimit_(memoryLimit) {}
    ~OutputHold() override;
    OutputHold(const OutputHold&) = delete;
    OutputHold& operator=(const OutputHold&) = delete;

    // Begins the next output, on the owner's thread: the outputs handed
    // back since the last are freed first, and the file is emptied when
    // none of it is still to be copied out.
    void Begin();
    // Appends to the output begun last. After a failure of the file (a
    // full temporary folder) the rest of the output is dropped; the answer
    // tells the errno.
    int Write(std::string_view bytes) override;
    // Ends the output begun last and gives it to be held for its turn;
    // null with errno set when its file failed, now or before.
    std::unique_ptr<HeldOutput> End();
    // Drops the output begun last (its conversion failed).
    void Drop();

    // Copies held, which this hold made, to out, and hands it back to this
    // hold; called from any thread, by one at a time. piece is a buffer to
    // read the file's part through. False with errno set when the file
    // could not be read or out failed (out's own error then).
    bool CopyOut(std::unique_ptr<HeldOutput> held, formats::OutputStream& out, std::string& piece);

    // The bytes of the file in use, from its start to the end of the last
    // output written into it.
    uint64_t fileEnd() const { return fileEnd_; }

   private:
    // Appends bytes to the file, creating it first.
    void Spill(std::string_view bytes);
    // Frees the outputs handed back and gives their memory to memory_,
    // keeping the largest buffer among them for the output in progress.
    void FreeReturned();
    // Hands a copied-out output back to the owner.
    void GiveBack(std::unique_ptr<HeldOutput> held);

    HeldMemory& memory_;
    const size_t memoryLimit_;
    // The owner's.
    std::string current_;  // the output in progress after its part in the file
    std::FILE* file_ = nullptr;
    uint64_t fileEnd_ = 0;  // where the next bytes go in the file
    uint64_t start_ = 0;    // where the output in progress starts in the file
    uint64_t cut_ = 0;      // the file's start that is a hole already
    int error_ = 0;         // the first failure of the file in this output
    // Shared with whoever copies out.
    std::atomic<HeldOutput*> returned_{nullptr};  // pushed by CopyOut, taken by the owner
    std::atomic<uint64_t> readEnd_{0};            // the file's start copied out
};

}  // namespace fft::convert
