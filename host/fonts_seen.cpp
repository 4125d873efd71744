#include "fonts_seen.h"

#include <algorithm>
#include <tuple>

namespace fft::host {
namespace {

// Below this many pending records a merge is not worth its pass over the
// sorted ones.
constexpr size_t kMinPending = 256;

}  // namespace

void FontsSeen::Id(uint32_t id) {
    // The same font again was recorded when it became current.
    if (current_.hasId && current_.id == id) return;
    current_ = Use{id, 0, true, false};
    Add(current_);
}

void FontsSeen::Height(uint32_t height) {
    Use use = current_;
    use.height = height;
    use.hasHeight = true;
    Add(use);
}

bool FontsSeen::Before(const Use& a, const Use& b) {
    return std::tie(a.hasId, a.id, a.hasHeight, a.height) <
           std::tie(b.hasId, b.id, b.hasHeight, b.height);
}

void FontsSeen::Add(const Use& use) {
    if (last_ == use) return;
    last_ = use;
    pending_.push_back(use);
    if (pending_.size() >= std::max(kMinPending, seen_.size())) Merge();
}

void FontsSeen::Merge() {
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end(), Before);
    const auto middle = static_cast<std::ptrdiff_t>(seen_.size());
    seen_.insert(seen_.end(), pending_.begin(), pending_.end());
    std::inplace_merge(seen_.begin(), seen_.begin() + middle, seen_.end(), Before);
    seen_.erase(std::unique(seen_.begin(), seen_.end()), seen_.end());
    pending_.clear();
}

}  // namespace fft::host
