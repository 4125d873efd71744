/*
 * Builds the texts of a batch's progress and summary; nothing is printed or remembered here, so
 * each call depends on its arguments alone. Sizes and rates pass through HumanBytes.
 */
#include "fftconv/progress.h"

#include <cmath>
#include <cstdio>

namespace fft::fftconv {

std::string HumanBytes(double bytes) {
    static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    size_t unit = 0;
    // Stops at the last unit, so huge values stay in TiB. 1536 becomes 1.5 KiB; 1048575 is still
    // below 1024 KiB when tested and rounds to "1024.0 KiB".
    while (bytes >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    if (unit == 0) {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    } else {
        std::snprintf(text, sizeof text, "%.1f %s", bytes, kUnits[unit]);
    }
    return text;
}

std::string ProgressLine(const ProgressState& s, size_t width) {
    double fraction = 0;
    if (s.totalBytes > 0) {
        fraction = static_cast<double>(s.doneBytes) / static_cast<double>(s.totalBytes);
    } else if (s.total > 0) {
        fraction = static_cast<double>(s.done) / static_cast<double>(s.total);
    }
    // The file count decides completion, whatever the bytes say; an empty batch also counts as
    // complete.
    if (s.done == s.total) fraction = 1;
    fraction = std::fmin(std::fmax(fraction, 0.0), 1.0);

    constexpr int kBar = 24;
    // Truncated, so the bar fills only at 1: 0.99 gives 23 of 24.
    const int filled = static_cast<int>(fraction * kBar);
    std::string line(1, '[');
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kBar - filled), '-');
    line += ']';
    char text[160];
    std::snprintf(text, sizeof text, " %zu/%zu files  %s", s.done, s.total,
                  HumanBytes(static_cast<double>(s.doneBytes)).c_str());
    line += text;
    if (s.seconds > 0) {
        line += "  " + HumanBytes(static_cast<double>(s.doneBytes) / s.seconds) + "/s";
    }
    if (fraction > 0 && fraction < 1 && s.seconds > 0) {
        // Assumes the pace so far holds: 10 s at a quarter done leaves 10 * 0.75 / 0.25 = 30 s,
        // shown as 0:30. The guard above keeps the divisor from zero.
        const auto left = static_cast<long long>(s.seconds * (1 - fraction) / fraction + 0.5);
        std::snprintf(text, sizeof text, "  ETA %lld:%02lld", left / 60, left % 60);
        line += text;
    }
    // Cuts from the end, so the estimate goes first and the bar last.
    if (line.size() > width) line.resize(width);
    return line;
}

std::string SummaryLine(size_t converted, size_t failed, uint64_t bytes, double seconds,
                        std::optional<size_t> skipped) {
    char text[200];
    char skippedPart[40] = "";
    // A given count of 0 still prints ", skipped 0"; only an absent one drops the part.
    if (skipped) std::snprintf(skippedPart, sizeof skippedPart, ", skipped %zu", *skipped);
    std::snprintf(text, sizeof text, "converted %zu%s, failed %zu, %s in %.1f s", converted,
                  skippedPart, failed, HumanBytes(static_cast<double>(bytes)).c_str(), seconds);
    return text;
}

std::string LeftOutNote(size_t count, const std::string& first) {
    return std::to_string(count) + (count == 1 ? " file" : " files") +
           " matched no --include, such as '" + first + "' (--include '*' takes every file)";
}

}  // namespace fft::fftconv
