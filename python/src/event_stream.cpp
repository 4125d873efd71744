/*
 * Turns the output a conversion pushes into chunks that a reader pulls. The constructor starts a
 * thread running Produce, whose conversion writes into a QueueSink; the sink cuts the output at
 * line ends, Push queues it, and Next takes it from the front. mutex_ guards the queue, done_,
 * closed_ and failure_, and changed_ wakes both sides. Close ends either side's wait, then joins
 * the thread.
 */
#include "python/src/event_stream.h"

#include <unistd.h>

#include <exception>
#include <utility>

namespace fft::python {

// Cuts the output into whole lines and pushes them in chunks of at least
// kChunk bytes.
class EventStream::QueueSink final : public formats::ByteSink {
   public:
    explicit QueueSink(EventStream& stream) : stream_(stream) {}
    int Write(std::string_view bytes) override {
        pending_.append(bytes);
        if (pending_.size() >= kChunk) {
            // Everything up to the last newline goes out and the rest stays: with 33000 bytes
            // pending and the last newline at offset 32899, 32900 bytes are pushed and 100 kept.
            // Without a newline the text just grows until a later write brings one.
            const size_t end = pending_.rfind('\n');
            if (end != std::string::npos) {
                std::string rest = pending_.substr(end + 1);
                pending_.resize(end + 1);
                stream_.Push(std::exchange(pending_, std::move(rest)));
            }
        }
        return 0;
    }
    int Flush() override {
        if (!pending_.empty()) stream_.Push(std::exchange(pending_, std::string()));
        return 0;
    }

   private:
    static constexpr size_t kChunk = 1 << 15;
    EventStream& stream_;
    std::string pending_;
};

EventStream::EventStream(convert::ConversionOptions request, convert::Input source)
    : request_(std::move(request)), source_(std::move(source)), owner_(::getpid()) {
    // The caller's bytes may go once the constructor returns, so the view is pointed at the
    // stream's own copy before the thread starts.
    bytes_.assign(source_.bytes);
    source_.bytes = bytes_;
    producer_ = std::make_unique<std::thread>([this] { Produce(); });
}

EventStream::~EventStream() {
    Close();
    if (InChild()) {
        // The parent's producer may have been waiting on the condition,
        // which its destruction would wait for; the thread cannot be
        // joined. Both are left, as the parent's memory a child inherits.
        static_cast<void>(changed_.release());
        static_cast<void>(producer_.release());
    }
}

bool EventStream::InChild() const { return ::getpid() != owner_; }

void EventStream::Close() {
    if (InChild()) return;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_ = true;
        chunks_.clear();
        failure_.reset();
    }
    stop_.store(true, std::memory_order_relaxed);
    changed_->notify_all();
    // Joined without mutex_, which the producer still takes in Push and at the end of Produce:
    // holding it here would deadlock.
    std::lock_guard<std::mutex> guard(closing_);
    if (producer_->joinable()) producer_->join();
}

void EventStream::Produce() {
    std::optional<Failure> failure;
    try {
        QueueSink sink(*this);
        Convert(request_, source_, sink, &stop_, &cutShort_);
    } catch (const Failure& caught) {
        failure = caught;
    } catch (const std::exception& caught) {
        failure =
            Failure{FailureKind::Module, 0, source_.name + ": " + caught.what(), source_.name};
    }
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!closed_) failure_ = std::move(failure);
        // Set after a failure too, or a waiting Next would never wake.
        done_ = true;
    }
    changed_->notify_all();
}

void EventStream::Push(std::string chunk) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_->wait(lock, [this] { return closed_ || chunks_.size() < kMaxChunks; });
    if (closed_) return;
    chunks_.push_back(std::move(chunk));
    lock.unlock();
    changed_->notify_all();
}

std::optional<std::string> EventStream::Next() {
    if (InChild()) {
        throw Failure{FailureKind::Module, 0,
                      "this events iterator of '" + source_.name +
                          "' was made before a fork and cannot be used in the child process "
                          "(its converting thread is in the parent): make a new one",
                      source_.name};
    }
    std::unique_lock<std::mutex> lock(mutex_);
    changed_->wait(lock, [this] { return done_ || closed_ || !chunks_.empty(); });
    if (!chunks_.empty()) {
        std::string chunk = std::move(chunks_.front());
        chunks_.pop_front();
        lock.unlock();
        changed_->notify_all();
        return chunk;
    }
    if (failure_) {
        Failure failure = std::move(*failure_);
        // Cleared so that the failure is thrown once; a further call finds done_ set and returns
        // nothing.
        failure_.reset();
        throw failure;
    }
    return std::nullopt;
}

}  // namespace fft::python
