/*
 * Measures, for each stop aligned on a character other than '.', how wide its cells are from that
 * character on, and gives the commonest width as the stop's shift. Begin lists the stops, Tab
 * opens a cell on one, Text adds to its width, EndCell counts the result, and Shift reads the
 * counts, which Stop or the next Begin discards.
 */
#include "formats/office/char_aligned_stops.h"

#include <algorithm>

#include "formats/encoding/text_scan.h"
#include "formats/encoding/utf8.h"

namespace fft::formats {
namespace {

// The advance of one letter of the monospace family, 0.6 em, in twips:
// a half point is 10 twips, so 0.6 em is 6 twips a half point.
constexpr int64_t kTwipsPerHalfPoint = 6;

// Letters are code points, bytes less continuation bytes: "€5" has 4 - 2 = 2, at 24 half points 2
// x 24 x 6 = 288 twips.
int64_t Width(std::string_view utf8, uint32_t halfPoints) {
    const size_t letters =
        utf8.size() - scan::ContinuationBytes(utf8.data(), utf8.data() + utf8.size());
    return static_cast<int64_t>(letters) * halfPoints * kTwipsPerHalfPoint;
}

}  // namespace

bool CharAlignedStops::Begin(std::span<const TabStop> stops) {
    stops_.clear();
    cell_ = nullptr;
    for (const TabStop& stop : stops) {
        if (Needs(stop))
            stops_.push_back({stop.position, stop.alignChar, EncodeUtf8(stop.alignChar), {}});
    }
    return measuring();
}

void CharAlignedStops::Tab(const TabTarget& target) {
    EndCell();
    const TabStop* stop = target.stop;
    if (stop == nullptr || !Needs(*stop)) return;
    // cell_ points into stops_, whose elements are added or removed only in Begin and Stop; both
    // clear cell_.
    for (Measured& m : stops_) {
        if (m.position == stop->position && m.alignChar == stop->alignChar) {
            cell_ = &m;
            found_ = false;
            width_ = 0;
            return;
        }
    }
}

void CharAlignedStops::Text(std::string_view utf8, uint32_t halfPoints) {
    if (cell_ == nullptr) return;
    // In 1.234,50 at 12 pt the width starts at the ',' and covers 3 letters, 432 twips; without
    // the character it stays 0.
    if (!found_) {
        const size_t at = utf8.find(cell_->encoded);
        if (at == std::string_view::npos) return;
        found_ = true;
        utf8.remove_prefix(at);
    }
    width_ += Width(utf8, halfPoints);
}

void CharAlignedStops::EndCell() {
    if (cell_ == nullptr) return;
    auto& widths = cell_->widths;
    const auto same = std::find_if(widths.begin(), widths.end(),
                                   [&](const auto& w) { return w.first == width_; });
    // A ninth distinct width is not recorded, while the 8 known ones go on counting.
    if (same != widths.end()) {
        ++same->second;
    } else if (widths.size() < kMaxWidths) {
        widths.emplace_back(width_, 1);
    }
    cell_ = nullptr;
}

std::optional<int32_t> CharAlignedStops::Shift(const TabStop& stop) const {
    for (const Measured& m : stops_) {
        if (m.position != stop.position || m.alignChar != stop.alignChar || m.widths.empty()) {
            continue;
        }
        // The most often asked; max_element keeps the first of equals.
        const auto most =
            std::max_element(m.widths.begin(), m.widths.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        return static_cast<int32_t>(std::min<int64_t>(most->first, INT32_MAX));
    }
    return std::nullopt;
}

}  // namespace fft::formats
