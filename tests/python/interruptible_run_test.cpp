// A conversion run so that its caller can stop it while waiting: stopping
// cuts the document short at once and abandons its output, and what the
// work throws reaches the caller only when it was not stopped.
#include "python/src/interruptible_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "python/src/conversion.h"

namespace fft::python {
namespace {

using namespace std::chrono_literals;

class CountingSink final : public formats::ByteSink {
   public:
    int Write(std::string_view bytes) override {
        written += bytes.size();
        return 0;
    }
    size_t written = 0;
};

TEST(PythonInterruptibleRun, StoppingCutsTheConversionShortAndAbandonsIt) {
    // 64 MiB of letters, a third of a second of converting to text, more to
    // the others, stopped at the second ask. The document is abandoned: an
    // office package, streamed, stops as the others do.
    const std::string document(size_t{64} << 20, '\xC1');
    for (const auto format : {formats::Format::Text, formats::Format::Docx, formats::Format::Json}) {
        SCOPED_TRACE(static_cast<int>(format));
        convert::ConversionOptions request = PackageOptions();
        request.module = FFT_MODULE_PATH;
        request.format = format;
        CountingSink sink;
        bool cutShort = false;
        int asked = 0;
        const auto start = std::chrono::steady_clock::now();
        const bool stopped = RunInterruptibly(
            [&](const std::atomic<bool>& stop) {
                Convert(request, convert::Input{{}, document, "big"}, sink, &stop, &cutShort);
            },
            [&] { return ++asked == 2; }, 5ms);
        EXPECT_TRUE(stopped);
        EXPECT_TRUE(cutShort);
        EXPECT_EQ(asked, 2);  // never asked again once stopped
        // Each stops writing as it goes.
        EXPECT_LT(sink.written, document.size() / 4);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

TEST(PythonInterruptibleRun, WhatTheWorkThrowsReachesTheCallerUnlessStopped) {
    const auto failing = [](const std::atomic<bool>&) { throw std::runtime_error("failed"); };
    EXPECT_THROW(RunInterruptibly(failing, [] { return false; }), std::runtime_error);
    // Cut short on purpose, the work's failure (the end of its input, as
    // it takes a stop) is no failure of the call.
    const auto failingOnceStopped = [](const std::atomic<bool>& stop) {
        while (!stop.load()) std::this_thread::sleep_for(1ms);
        throw std::runtime_error("cut short");
    };
    EXPECT_TRUE(RunInterruptibly(failingOnceStopped, [] { return true; }, 1ms));
}

}  // namespace
}  // namespace fft::python
