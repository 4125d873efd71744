// The progress line of a batch and its summary line.
#include <gtest/gtest.h>

#include "fftconv/progress.h"

namespace fft::fftconvtest {
namespace {

TEST(ProgressLine, ShowsFilesBytesRateAndTimeLeft) {
    fftconv::ProgressState state;
    state.done = 10;
    state.total = 40;
    state.doneBytes = 1024 * 1024;
    state.totalBytes = 4 * 1024 * 1024;
    state.seconds = 2;
    // A quarter of the work fills 6 of the bar's 24 cells. 1 MiB in 2 s is 512 KiB/s, so the 3 MiB
    // left need 6 s.
    EXPECT_EQ(fftconv::ProgressLine(state),
              "[######------------------] 10/40 files  1.0 MiB  512.0 KiB/s  ETA 0:06");
    EXPECT_LE(fftconv::ProgressLine(state, 20).size(), 20u);
    state.done = 40;
    state.doneBytes = state.totalBytes;
    // Once everything is done the time left is dropped.
    EXPECT_EQ(fftconv::ProgressLine(state),
              "[########################] 40/40 files  4.0 MiB  2.0 MiB/s");
    EXPECT_EQ(fftconv::SummaryLine(38, 2, 1536, 0.25), "converted 38, failed 2, 1.5 KiB in 0.2 s");
    // The fifth argument adds the skipped count, even when it is 0.
    EXPECT_EQ(fftconv::SummaryLine(38, 2, 1536, 0.25, 0),
              "converted 38, skipped 0, failed 2, 1.5 KiB in 0.2 s");
}

// Sizes count in powers of 1024, and say so.
TEST(HumanBytes, NamesBinaryUnits) {
    EXPECT_EQ(fftconv::HumanBytes(1023), "1023 B");
    // 11589733 / 1048576 is about 11.05, rounded to one decimal.
    EXPECT_EQ(fftconv::HumanBytes(11589733), "11.1 MiB");
    EXPECT_EQ(fftconv::HumanBytes(3.0 * 1024 * 1024 * 1024), "3.0 GiB");
}

}  // namespace
}  // namespace fft::fftconvtest
