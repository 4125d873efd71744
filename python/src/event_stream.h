// The events of one document, streamed: a producer thread converts the
// document in the events format and hands its output on in chunks through
// a bounded queue, so a document of any size is traced in little memory
// and the reader sees the first events before the module has finished.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "python/src/conversion.h"

namespace fft::python {

class EventStream {
   public:
    // Starts converting source (its bytes are copied, or its path read).
    EventStream(Request request, Source source);
    // Stops taking chunks and waits for the producer, which runs the
    // document to its end without keeping what it writes.
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The next chunk of event lines (whole lines), waiting for it; nothing
    // once the document is over. Throws the conversion's Failure, once all
    // chunks before it were taken.
    std::optional<std::string> Next();

   private:
    class QueueSink;
    void Produce();
    // Called by the producer: waits for room, or drops the chunk once the
    // reader has gone.
    void Push(std::string chunk);

    static constexpr size_t kMaxChunks = 8;

    Request request_;
    Source source_;
    std::string bytes_;  // source_'s bytes, owned

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    bool done_ = false;
    bool closed_ = false;  // the reader has gone
    std::optional<Failure> failure_;
    std::thread producer_;
};

}  // namespace fft::python
