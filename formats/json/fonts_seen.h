// The font ids and heights a document reports, for the formats that
// summarise them (json). A height belongs to the font current when it is
// reported: the id of the last SOSetFontId, or no font before the first.
//
// Each distinct (font, height) pair is kept once, as a 12-byte record. The
// module re-announces the current font at every read, so a repeat of the
// current font or of the last pair costs a comparison; new pairs gather in
// a pending vector that is sorted and merged into a sorted one once it is
// as large, which keeps adding a pair O(log n) on average.
//
// Memory stays bounded whatever the document holds: once the sorted
// records reach memoryRecords they are written out as a sorted run into a
// temporary file (OpenTemporaryFile) and memory starts again. Runs are kept in
// levels, one file per level; when a level holds kFanIn runs they are
// merged, without repeats, into one run of the next level and the level's
// file is emptied. ForEach merges the runs of every level and the records
// still in memory. So memory holds at most memoryRecords records (in
// vectors of at most three times that room, see recordsInMemory) and a
// buffer of kReadRecords records per run being merged, and the files at
// most about twice the distinct pairs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace fft::formats {

class FontsSeen {
   public:
    static constexpr size_t kMemoryRecords = 1 << 15;  // 384 KiB of records
    static constexpr size_t kFanIn = 16;
    static constexpr size_t kReadRecords = 1 << 10;

    explicit FontsSeen(size_t memoryRecords = kMemoryRecords);
    ~FontsSeen();
    FontsSeen(const FontsSeen&) = delete;
    FontsSeen& operator=(const FontsSeen&) = delete;

    // The current font becomes id; the id counts as seen even if no
    // height follows.
    void Id(uint32_t id);
    // height is seen with the current font.
    void Height(uint32_t height);

    // Calls font(id) once per font in ascending id order, the heights
    // without a font (id empty) first, and after each font height(h) for
    // each of its heights in ascending order, none repeated (a font may have
    // none). Returns false when a temporary file failed, now or while the
    // pairs were collected: the fonts visited are then incomplete, and
    // error() tells why.
    bool ForEach(const std::function<void(std::optional<uint32_t> id)>& font,
                 const std::function<void(uint32_t height)>& height);
    // errno of the first failure of a temporary file, 0 if none.
    int error() const { return error_; }
    // The records memory has room for now: a measure of what the pairs
    // cost, whatever their number.
    size_t recordsInMemory() const { return seen_.capacity() + pending_.capacity(); }

   private:
    // Every byte is set (no padding), so a record is written out as it is.
    struct Use {
        uint32_t id = 0;
        uint32_t height = 0;
        uint8_t hasId = 0;
        uint8_t hasHeight = 0;  // 0: the record only says the id was seen
        uint16_t unused = 0;
        bool operator==(const Use&) const = default;
    };
    static_assert(sizeof(Use) == 12);
    // Fonts without an id first, then by id; within a font the id-only
    // record first, then by height.
    static bool Before(const Use& a, const Use& b);
    // One sorted run of records in a level's file.
    struct Run {
        uint64_t offset = 0;  // in records
        uint64_t count = 0;
    };
    struct Level {
        std::FILE* file = nullptr;
        uint64_t records = 0;  // the end of the file, in records
        std::vector<Run> runs;
    };
    class Reader;
    class Merge;

    void Add(const Use& use);
    void MergePending();
    // Writes the sorted records out as a run of level 0, merging full
    // levels upward.
    void Spill();
    // Appends records to level's file; false on failure (error_ set).
    bool Append(Level& level, const Use* records, size_t count);
    // Merges the runs of levels_[index] into one run of the next level.
    void Compact(size_t index);
    void Fail(int error);

    size_t memoryRecords_;
    Use current_;
    std::optional<Use> last_;
    std::vector<Use> seen_;
    std::vector<Use> pending_;
    std::vector<Level> levels_;
    int error_ = 0;
};

}  // namespace fft::formats
