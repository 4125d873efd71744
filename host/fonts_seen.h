// The font ids and heights a document reports, for the formats that
// summarise them (json). A height belongs to the font current when it is
// reported: the id of the last SOSetFontId, or no font before the first.
//
// Each distinct (font, height) pair is kept once, as a 12-byte record in a
// sorted vector. The module re-announces the current font at every read,
// so a repeat of the current font or of the last pair costs a comparison;
// new pairs gather in a
// pending vector that is sorted and merged in once it is as large as the
// sorted one, which keeps adding a pair O(log n) on average.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fft::host {

class FontsSeen {
   public:
    // The current font becomes id; the id counts as seen even if no
    // height follows.
    void Id(uint32_t id);
    // height is seen with the current font.
    void Height(uint32_t height);

    // Calls visit(id, heights) once per font in ascending id order, the
    // heights without a font (id empty) first; heights ascend and may be
    // empty.
    template <typename Visit>
    void ForEach(Visit visit) {
        Merge();
        std::vector<uint32_t> heights;
        for (size_t i = 0; i < seen_.size();) {
            const Use& font = seen_[i];
            heights.clear();
            for (; i < seen_.size() && SameFont(seen_[i], font); ++i) {
                if (seen_[i].hasHeight) heights.push_back(seen_[i].height);
            }
            visit(font.hasId ? std::optional<uint32_t>(font.id) : std::nullopt,
                  std::span<const uint32_t>(heights));
        }
    }

   private:
    struct Use {
        uint32_t id = 0;
        uint32_t height = 0;
        bool hasId = false;
        bool hasHeight = false;  // false: the record only says the id was seen
        bool operator==(const Use&) const = default;
    };
    // Fonts without an id first, then by id; within a font the id-only
    // record first, then by height.
    static bool Before(const Use& a, const Use& b);
    static bool SameFont(const Use& a, const Use& b) { return a.hasId == b.hasId && a.id == b.id; }
    void Add(const Use& use);
    void Merge();

    Use current_;
    std::optional<Use> last_;
    std::vector<Use> seen_;
    std::vector<Use> pending_;
};

}  // namespace fft::host
