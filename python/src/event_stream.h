// The events of one document, streamed: a producer thread converts the
// document in the events format and hands its output on in chunks through
// a bounded queue, so a document of any size is traced in little memory
// and the reader sees the first events before the module has finished.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "python/src/conversion.h"

namespace fft::python {

class EventStream {
   public:
    // Starts converting source (its bytes are copied, or its path read).
    EventStream(convert::ConversionOptions request, convert::Input source);
    // Close().
    ~EventStream();
    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    // The next chunk of event lines (whole lines), waiting for it; nothing
    // once the document is over. Throws the conversion's Failure, once all
    // chunks before it were taken. In a child of a fork made after the
    // stream, where its producer does not exist, throws a Failure (Module)
    // at once.
    std::optional<std::string> Next();

    // Stops taking chunks, stops the producer (the module reads nothing
    // more of the input, so the document ends within a buffer and its
    // instance is freed) and waits for it. Later calls do nothing; Next
    // then gives nothing. In a child of a fork it does nothing.
    void Close();
    // Once closed: whether the document was cut short, rather than over
    // before the reader left.
    bool cutShort() const { return cutShort_; }

   private:
    class QueueSink;
    void Produce();
    // Called by the producer: waits for room, or drops the chunk once the
    // reader has gone.
    void Push(std::string chunk);
    bool InChild() const;

    static constexpr size_t kMaxChunks = 8;

    convert::ConversionOptions request_;
    convert::Input source_;
    std::string bytes_;  // source_'s bytes, owned

    // The process that made the stream: in a child of a fork the producer
    // is gone and its lock may have been held at the fork, so the child
    // touches neither, and leaves the condition and the thread (which
    // would wait for the producer when destroyed) undestroyed.
    pid_t owner_;
    std::mutex mutex_;
    std::unique_ptr<std::condition_variable> changed_ = std::make_unique<std::condition_variable>();
    std::deque<std::string> chunks_;
    bool done_ = false;
    bool closed_ = false;  // the reader has gone
    std::atomic<bool> stop_{false};
    bool cutShort_ = false;  // written by the producer, read after it was joined
    std::optional<Failure> failure_;
    std::unique_ptr<std::thread> producer_;
    std::mutex closing_;  // one Close joins the producer, a second waits for it
};

}  // namespace fft::python
