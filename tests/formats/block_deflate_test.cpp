// Deflate in blocks on worker threads: one deflate stream, whole and in
// order, the same bytes every time.
#include "formats/office/block_deflate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zip_reader.h"

namespace fft::formats {
namespace {

// Made-up words, compressible as XML is but with no run repeated for long.
std::string Words(size_t size) {
    std::string s;
    s.reserve(size);
    uint32_t state = 12345;
    while (s.size() < size) {
        state = state * 1103515245 + 12345;
        s += "<w:t>" + std::to_string(state >> 16) + "</w:t>";
    }
    s.resize(size);
    return s;
}

std::string Deflated(const std::string& bytes, size_t piece) {
    std::string out;
    BlockDeflate deflate(1, [&](std::string_view d) { out.append(d); });
    for (size_t at = 0; at < bytes.size(); at += piece) {
        EXPECT_TRUE(deflate.Write(std::string_view(bytes).substr(at, piece)));
    }
    EXPECT_TRUE(deflate.Finish());
    EXPECT_EQ(deflate.failure(), "");
    return out;
}

// Streams that end inside the first block (deflated on the calling
// thread), at a block's end, just past it, and over more blocks than are
// ever in flight at once, written in pieces of any size.
TEST(BlockDeflate, OneStreamWholeAndInOrderTheSameEveryTime) {
    constexpr size_t kBlock = BlockDeflate::kBlock;
    struct Case {
        size_t size;
        size_t piece;
    };
    const Case cases[] = {
        {0, 1},
        {100, 7},
        {kBlock - 1, 4096},
        {kBlock, kBlock},
        {kBlock + 1, 32768},
        {3 * kBlock + 17, 3 * kBlock + 17},
        {(BlockDeflate::kInFlight + 5) * kBlock + 3, 65537},
    };
    for (const Case& c : cases) {
        const std::string bytes = Words(c.size);
        const std::string deflated = Deflated(bytes, c.piece);
        EXPECT_EQ(testing::Inflate(deflated, bytes.size()), bytes) << c.size;
        // However the bytes came, and whichever thread took each block.
        EXPECT_EQ(Deflated(bytes, 1000), deflated) << c.size;
    }
}

// A block is primed with the bytes before it: what repeats them costs next
// to nothing, as in a single stream.
TEST(BlockDeflate, ABlockFindsTheRepeatsOfTheOneBefore) {
    const std::string first = Words(BlockDeflate::kBlock);
    const std::string repeated = first.substr(first.size() - 16384);
    const size_t alone = Deflated(first, 65536).size();
    const size_t withRepeat = Deflated(first + repeated, 65536).size();
    EXPECT_LT(withRepeat - alone, 512u);
}

// Dropped before its end, with blocks still being deflated: the workers
// stop and nothing is left behind (the sanitizer builds see to that).
TEST(BlockDeflate, DroppedBeforeItsEnd) {
    const std::string bytes = Words(4 * BlockDeflate::kBlock);
    size_t written = 0;
    {
        BlockDeflate deflate(1, [&](std::string_view d) { written += d.size(); });
        EXPECT_TRUE(deflate.Write(bytes));
    }
    EXPECT_LT(written, bytes.size());
}

}  // namespace
}  // namespace fft::formats
