/*
 * Collects the distinct fonts and heights a document uses, in bounded memory, and reports them
 * sorted. Id() and Height() pass records through Add() into an unsorted pending list, which is
 * merged from time to time into a sorted list without duplicates. When that list grows too large
 * it is written to a temporary file as a sorted run, and runs that pile up on one level are merged
 * into a single run on the next. ForEach() merges the runs and the memory into one sequence. The
 * first error is kept and stops further file reads and writes.
 */
#include "formats/json/fonts_seen.h"
#include "formats/output/temporary_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <tuple>

#include "host/last_error.h"

namespace fft::formats {
namespace {

// Below this many pending records a merge is not worth its pass over the
// sorted ones.
constexpr size_t kMinPending = 256;

}  // namespace

using host::LastError;

// The records of one sorted run, in order: from memory, or from a level's
// file kReadRecords at a time.
class FontsSeen::Reader {
   public:
    // Leaves owner_ null and left_ 0, so Refill() ends the run after these records. The range must
    // stay unchanged while it is read.
    Reader(const Use* begin, const Use* end) : next_(begin), end_(end) {}
    Reader(FontsSeen& owner, std::FILE* file, Run run)
        : owner_(&owner), fd_(::fileno(file)), offset_(run.offset), left_(run.count) {}

    // The next record; false at the end of the run, or when reading it
    // failed (the owner's error is set then).
    bool Next(Use& out) {
        if (next_ == end_ && !Refill()) return false;
        out = *next_++;
        return true;
    }

   private:
    bool Refill() {
        if (left_ == 0 || owner_ == nullptr || owner_->error_ != 0) return false;
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left_, kReadRecords));
        buffer_.resize(count);
        auto* bytes = reinterpret_cast<char*>(buffer_.data());
        const size_t size = count * sizeof(Use);
        for (size_t done = 0; done < size;) {
            errno = 0;
            // Reads at an explicit offset, so the readers of several runs can share one descriptor
            // without moving each other's position.
            const ssize_t n = ::pread(fd_, bytes + done, size - done,
                                      static_cast<off_t>(offset_ * sizeof(Use) + done));
            if (n < 0 && errno == EINTR) continue;
            // A read of 0 bytes means the file ends before the run does, which counts as an I/O
            // error.
            if (n <= 0) {
                owner_->Fail(n < 0 ? LastError() : EIO);
                return false;
            }
            done += static_cast<size_t>(n);
        }
        offset_ += count;
        left_ -= count;
        next_ = buffer_.data();
        end_ = next_ + count;
        return true;
    }

    FontsSeen* owner_ = nullptr;  // null: a run in memory
    int fd_ = -1;
    uint64_t offset_ = 0;  // the next record to read, in records
    uint64_t left_ = 0;
    std::vector<Use> buffer_;
    const Use* next_ = nullptr;
    const Use* end_ = nullptr;
};

// The records of several sorted runs in one sorted sequence, each distinct
// record once.
class FontsSeen::Merge {
   public:
    explicit Merge(std::vector<Reader>& readers) : readers_(readers) {
        for (size_t i = 0; i < readers_.size(); ++i) {
            Use use;
            if (readers_[i].Next(use)) heap_.push_back({use, i});
        }
        // The standard heap puts the greatest element on top, so the comparison is reversed to
        // bring up the earliest record.
        std::make_heap(heap_.begin(), heap_.end(), Later);
    }

    // Takes the earliest head and puts the next record of the same run in its place. Equal records
    // of different runs come out one after the other, so comparing with the last one returned is
    // enough: runs 1, 3 and 1, 2 give 1, 2, 3.
    bool Next(Use& out) {
        while (!heap_.empty()) {
            std::pop_heap(heap_.begin(), heap_.end(), Later);
            const Head head = heap_.back();
            heap_.pop_back();
            Use following;
            if (readers_[head.reader].Next(following)) {
                heap_.push_back({following, head.reader});
                std::push_heap(heap_.begin(), heap_.end(), Later);
            }
            if (last_ == head.use) continue;
            last_ = head.use;
            out = head.use;
            return true;
        }
        return false;
    }

   private:
    struct Head {
        Use use;
        size_t reader;
    };
    // The heap keeps the earliest record on top.
    static bool Later(const Head& a, const Head& b) { return Before(b.use, a.use); }

    std::vector<Reader>& readers_;
    std::vector<Head> heap_;
    std::optional<Use> last_;
};

FontsSeen::FontsSeen(size_t memoryRecords) : memoryRecords_(std::max(memoryRecords, kMinPending)) {}

FontsSeen::~FontsSeen() {
    for (Level& level : levels_) {
        if (level.file != nullptr) std::fclose(level.file);
    }
}

void FontsSeen::Id(uint32_t id) {
    // The same font again was recorded when it became current.
    if (current_.hasId != 0 && current_.id == id) return;
    current_ = Use{id, 0, 1, 0, 0};
    Add(current_);
}

void FontsSeen::Height(uint32_t height) {
    // Works on a copy, so current_ stays the bare identifier for the heights that follow.
    Use use = current_;
    use.height = height;
    use.hasHeight = 1;
    Add(use);
}

// The order of every run and of seen_. It keeps the records of one identifier together, the one
// without a height first, which ForEach() relies on to report each font once.
bool FontsSeen::Before(const Use& a, const Use& b) {
    return std::tie(a.hasId, a.id, a.hasHeight, a.height) <
           std::tie(b.hasId, b.id, b.hasHeight, b.height);
}

void FontsSeen::Add(const Use& use) {
    if (last_ == use) return;
    last_ = use;
    pending_.push_back(use);
    if (seen_.size() + pending_.size() >= memoryRecords_) {
        MergePending();
        // Spills only if the merge left the list at least half full. With a limit of 1000, a merge
        // down to 450 records stays in memory, while 700 go to the file.
        if (seen_.size() >= memoryRecords_ / 2) Spill();
    } else if (pending_.size() >= std::max(kMinPending, seen_.size())) {
        // Waits until the new records are as many as the sorted ones, so that each pass over seen_
        // is paid for by what it adds.
        MergePending();
    }
}

void FontsSeen::MergePending() {
    if (pending_.empty()) return;
    std::sort(pending_.begin(), pending_.end(), Before);
    // Kept as an index, since the insertion may reallocate seen_ and invalidate iterators.
    const auto middle = static_cast<std::ptrdiff_t>(seen_.size());
    seen_.insert(seen_.end(), pending_.begin(), pending_.end());
    std::inplace_merge(seen_.begin(), seen_.begin() + middle, seen_.end(), Before);
    seen_.erase(std::unique(seen_.begin(), seen_.end()), seen_.end());
    pending_.clear();
}

void FontsSeen::Fail(int error) {
    if (error_ == 0) error_ = error;
}

bool FontsSeen::Append(Level& level, const Use* records, size_t count) {
    if (error_ != 0) return false;
    errno = 0;
    if (level.file == nullptr && (level.file = OpenTemporaryFile()) == nullptr) {
        Fail(LastError());
        return false;
    }
    const auto* bytes = reinterpret_cast<const char*>(records);
    const size_t size = count * sizeof(Use);
    for (size_t done = 0; done < size;) {
        errno = 0;
        const ssize_t n = ::pwrite(::fileno(level.file), bytes + done, size - done,
                                   static_cast<off_t>(level.records * sizeof(Use) + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            Fail(n < 0 ? LastError() : EIO);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // Counted only after a complete write, so a failed one leaves the level's end where it was.
    level.records += count;
    return true;
}

void FontsSeen::Spill() {
    if (seen_.empty()) return;
    if (levels_.empty()) levels_.emplace_back();
    Level& first = levels_.front();
    // Taken before Append(), which moves the level's end.
    const uint64_t offset = first.records;
    // A failed write loses the records: the output fails as a whole then.
    if (Append(first, seen_.data(), seen_.size())) first.runs.push_back({offset, seen_.size()});
    seen_.clear();
    if (first.runs.size() >= kFanIn) Compact(0);
}

// Merges the level's runs into one on the next level, dropping duplicates between them, and goes
// on upwards when that level is full too. This keeps each level below kFanIn runs, and so limits
// the readers ForEach() needs.
void FontsSeen::Compact(size_t index) {
    if (levels_.size() == index + 1) levels_.emplace_back();
    std::vector<Reader> readers;
    for (const Run& run : levels_[index].runs)
        readers.emplace_back(*this, levels_[index].file, run);
    Merge merge(readers);
    Level& next = levels_[index + 1];
    const uint64_t offset = next.records;
    std::vector<Use> out;
    out.reserve(kReadRecords);
    Use use;
    while (merge.Next(use)) {
        out.push_back(use);
        if (out.size() == kReadRecords) {
            Append(next, out.data(), out.size());
            out.clear();
        }
    }
    Append(next, out.data(), out.size());
    if (error_ == 0) next.runs.push_back({offset, next.records - offset});
    // The level starts again empty; its file keeps its descriptor.
    Level& done = levels_[index];
    done.runs.clear();
    done.records = 0;
    // Emptied only now, as the readers above took their records from this file.
    if (::ftruncate(::fileno(done.file), 0) != 0) Fail(LastError());
    if (next.runs.size() >= kFanIn) Compact(index + 1);
}

bool FontsSeen::ForEach(const std::function<void(std::optional<uint32_t> id)>& font,
                        const std::function<void(uint32_t height)>& height) {
    // Needed first: the readers see only sorted records, and pending_ is not among them.
    MergePending();
    std::vector<Reader> readers;
    for (Level& level : levels_) {
        for (const Run& run : level.runs) readers.emplace_back(*this, level.file, run);
    }
    readers.emplace_back(seen_.data(), seen_.data() + seen_.size());
    Merge merge(readers);
    std::optional<Use> previous;
    Use use;
    while (merge.Next(use)) {
        // Records 5, 5 with 24, 5 with 28 and 7 call font(5), height(24), height(28) and font(7).
        if (!previous || previous->hasId != use.hasId || previous->id != use.id) {
            font(use.hasId != 0 ? std::optional<uint32_t>(use.id) : std::nullopt);
        }
        if (use.hasHeight != 0) height(use.height);
        previous = use;
    }
    // On false the callbacks may already have received part of the records, so the caller must not
    // take them as complete.
    return error_ == 0;
}

}  // namespace fft::formats
