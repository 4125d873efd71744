// Bytes handed to another sink on a thread of its own: every byte in its
// order, whatever the sizes of the writes against the chunks; the other
// sink's failure reaching the writer; a sink given up before its end.
#include "python/src/threaded_sink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "python/src/text_builder.h"
#include "vector_store.h"

namespace fft::python {
namespace {

constexpr size_t kChunk = ThreadedSink::kChunkSize;

// Keeps what it is given and the threads it was given it on; fails with
// failWith from its failAt-th write on (counted from 0), by throwing
// std::bad_alloc instead when throws is set (as a text growing past the
// memory there is does).
class RecordingSink final : public formats::ByteSink {
   public:
    int Write(std::string_view bytes) override {
        EXPECT_FALSE(bytes.empty());
        std::lock_guard<std::mutex> guard(mutex_);
        threads_.push_back(std::this_thread::get_id());
        if (writes_++ >= failAt) {
            if (throws) throw std::bad_alloc();
            return failWith;
        }
        bytes_.append(bytes);
        return 0;
    }
    int Flush() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++flushes_;
        return 0;
    }

    size_t failAt = SIZE_MAX;
    int failWith = 0;
    bool throws = false;

    std::string bytes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return bytes_;
    }
    size_t writes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return writes_;
    }
    int flushes() {
        std::lock_guard<std::mutex> guard(mutex_);
        return flushes_;
    }
    bool onlyOn(std::thread::id thread) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto id : threads_) {
            if (id != thread) return false;
        }
        return true;
    }

   private:
    std::mutex mutex_;
    std::string bytes_;
    std::vector<std::thread::id> threads_;
    size_t writes_ = 0;
    int flushes_ = 0;
};

// Bytes that tell one place from another: a write put in the wrong place
// or twice shows.
std::string Numbered(size_t size) {
    std::string bytes;
    for (uint32_t i = 0; bytes.size() < size; ++i) bytes += std::to_string(i * 2654435761U) + ' ';
    bytes.resize(size);
    return bytes;
}

struct Writing {
    const char* what;
    std::vector<size_t> sizes;  // of the writes, in order
};

// Sizes around the chunk's: short of it, at it, one past it, several
// chunks in one write, many small writes over chunk boundaries.
const std::vector<Writing>& Writings() {
    static const std::vector<Writing> writings = {
        {"one byte", {1}},
        {"short of a chunk", {kChunk - 1}},
        {"one chunk", {kChunk}},
        {"one byte past a chunk", {kChunk, 1}},
        {"a chunk less a byte, then two", {kChunk - 1, 2}},
        {"more chunks than the pool in one write", {ThreadedSink::kChunks * kChunk * 3 + 7}},
        {"the output stream's pieces", std::vector<size_t>(100, size_t{1} << 15)},
        {"odd pieces", std::vector<size_t>(3000, 997)},
    };
    return writings;
}

TEST(PythonThreadedSink, HandsOnEveryByteInOrderOnItsOwnThread) {
    for (const Writing& writing : Writings()) {
        size_t total = 0;
        for (const size_t size : writing.sizes) total += size;
        const std::string bytes = Numbered(total);
        RecordingSink target;
        {
            ThreadedSink sink(target);
            ASSERT_TRUE(sink.threaded());
            size_t at = 0;
            for (const size_t size : writing.sizes) {
                ASSERT_EQ(sink.Write(std::string_view(bytes).substr(at, size)), 0) << writing.what;
                at += size;
            }
            ASSERT_EQ(sink.Flush(), 0) << writing.what;
            // Everything is there once Flush returns, the sink still open.
            EXPECT_TRUE(target.bytes() == bytes) << writing.what;
            EXPECT_EQ(target.flushes(), 1) << writing.what;
            EXPECT_EQ(target.writes(), (total + kChunk - 1) / kChunk) << writing.what;
        }
        EXPECT_FALSE(target.onlyOn(std::this_thread::get_id())) << writing.what;
    }
}

// A text decoded on the sink's thread, growing and widening its units
// there, is the text decoded on the writer's; ending it after Flush reads
// what the other thread wrote.
TEST(PythonThreadedSink, DecodesAWideningTextAsTheWriterWould) {
    std::string text;
    for (int i = 0; text.size() < (size_t{3} << 20); ++i) {
        text += Numbered(1000 + i % 7);
        text += i % 50 == 0 ? "\xC3\xA9" : "\xE2\x80\x87";  // now and then é, else U+2007
        if (i == 2000) text += "\xF0\x9F\x98\x80";          // a character past the plane
    }
    text += "\xE2\x80";  // a sequence the end leaves unfinished
    const auto decode = [&text](bool threaded) {
        VectorStore store;
        TextBuilder builder(store, 0);
        {
            std::optional<ThreadedSink> sink;
            if (threaded) sink.emplace(builder);
            formats::ByteSink& into = sink ? static_cast<formats::ByteSink&>(*sink) : builder;
            for (size_t at = 0; at < text.size(); at += 4093) {
                EXPECT_EQ(into.Write(std::string_view(text).substr(at, 4093)), 0);
            }
            EXPECT_EQ(into.Flush(), 0);
        }
        builder.End();
        return std::make_tuple(builder.valid(), builder.raw(), builder.kind(),
                               store.Text(builder.length()));
    };
    const auto alone = decode(false);
    EXPECT_FALSE(std::get<0>(alone));
    EXPECT_TRUE(std::get<1>(alone) == text);
    EXPECT_TRUE(decode(true) == alone);

    // Valid text: every code point, in four-byte units.
    text.resize(text.size() - 2);
    const auto valid = decode(true);
    EXPECT_TRUE(std::get<0>(valid));
    EXPECT_EQ(std::get<2>(valid), TextKind::Ucs4);
    EXPECT_TRUE(valid == decode(false));
}

// The target's failure (a result out of memory, answered or thrown on the
// sink's thread) reaches the writer at a later write and at Flush, which
// passes nothing more on; the writer never waits on a failed target,
// however much it goes on writing.
TEST(PythonThreadedSink, TheTargetsFailureReachesTheWriter) {
    for (const bool throws : {false, true})
        for (const size_t failAt : {size_t{0}, size_t{1}, size_t{5}}) {
            RecordingSink target;
            target.failAt = failAt;
            target.failWith = ENOMEM;
            target.throws = throws;
            ThreadedSink sink(target);
            const std::string bytes = Numbered(kChunk * 40);
            int answer = 0;
            for (size_t at = 0; at < bytes.size() && answer == 0; at += 1000) {
                answer = sink.Write(std::string_view(bytes).substr(at, 1000));
            }
            for (int i = 0; i < 20; ++i) sink.Write(std::string_view(bytes).substr(0, kChunk));
            EXPECT_EQ(sink.Flush(), ENOMEM) << "failing at write " << failAt;
            EXPECT_EQ(sink.Write("x"), ENOMEM) << "failing at write " << failAt;
            EXPECT_EQ(target.bytes(), bytes.substr(0, failAt * kChunk))
                << "failing at write " << failAt;
            EXPECT_EQ(target.writes(), failAt + 1) << "failing at write " << failAt;
            EXPECT_EQ(target.flushes(), 0) << "failing at write " << failAt;
        }
}

// A conversion that fails leaves without Flush: the sink stops at once,
// passing on at most what its thread had already taken.
TEST(PythonThreadedSink, GivenUpWithoutFlushItStops) {
    RecordingSink target;
    const std::string bytes = Numbered(kChunk * 3 + 5);
    {
        ThreadedSink sink(target);
        ASSERT_EQ(sink.Write(bytes), 0);
    }
    const std::string passed = target.bytes();
    EXPECT_EQ(passed, bytes.substr(0, passed.size()));
    EXPECT_LE(passed.size(), kChunk * 3);
    EXPECT_EQ(target.flushes(), 0);
}

}  // namespace
}  // namespace fft::python
