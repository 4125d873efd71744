// The progress line fftconv draws on a terminal during a batch, and the
// summary line it prints afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fft::fftconv {

struct ProgressState {
    size_t done = 0;   // inputs finished, converted or failed
    size_t total = 0;  // inputs in the batch
    uint64_t doneBytes = 0;
    uint64_t totalBytes = 0;
    double seconds = 0;  // since the batch started
};

// "[########----------------]  12/40 files  1.2 MiB  3.4 MiB/s  ETA 0:07",
// at most width columns wide. The estimate goes by bytes when the sizes
// are known, else by files.
std::string ProgressLine(const ProgressState& state, size_t width = 79);

// "converted 38, failed 2, 1.2 MiB in 0.4 s"; with skipped given,
// "converted 38, skipped 5, failed 2, 1.2 MiB in 0.4 s".
std::string SummaryLine(size_t converted, size_t failed, uint64_t bytes, double seconds,
                        std::optional<size_t> skipped = std::nullopt);

// The files a walk left out for their names: "2 files matched no --include,
// such as 'in/MEMO' (--include '*' takes every file)".
std::string LeftOutNote(size_t count, const std::string& first);

// "512 B", "1.5 KiB", "3.2 MiB", "1.0 GiB" (powers of 1024).
std::string HumanBytes(double bytes);

}  // namespace fft::fftconv
