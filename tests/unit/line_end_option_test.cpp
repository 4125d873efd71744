// The instance's line-end setting: taken from option 113 by each VwLocalUp,
// kept until the next one, and never part of the save data.
#include <gtest/gtest.h>

#include <cstring>

#include "bytes.h"
#include "fftut.h"
#include "frame/filter_proc.h"
#include "host/memory_file.h"

namespace fft::test {
namespace {

void SetLineEnds(uint32_t word) { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, &word, sizeof word); }
void UnsetLineEnds() { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0); }

class LineEndSetting : public ::testing::Test {
   protected:
    void SetUp() override { proc_ = VwAllocProc(); }
    void TearDown() override {
        UnsetLineEnds();
        Down();
        VwFreeProc(proc_);
    }
    void Up() {
        Down();
        VwLocalUp(file_.file(), &stream_, proc_);
        ASSERT_NE(stream_, nullptr);
    }
    void Down() {
        HostFile* back = nullptr;
        if (stream_ != nullptr) VwLocalDown(stream_, &back);
        stream_ = nullptr;
    }

    host::MemoryFile file_{std::vector<uint8_t>{0xC1, 0x15, 0xC2}};
    FilterProc* proc_ = nullptr;
    LocalStream* stream_ = nullptr;
};

TEST_F(LineEndSetting, EachLocalUpReadsTheOptionAndOnlyItDoes) {
    SetLineEnds(1);
    Up();
    EXPECT_EQ(proc_->reportLineEnds, 1);
    UnsetLineEnds();
    EXPECT_EQ(proc_->reportLineEnds, 1) << "kept until the next VwLocalUp";
    Up();
    EXPECT_EQ(proc_->reportLineEnds, 0);
    SetLineEnds(0x100);
    Up();
    EXPECT_EQ(proc_->reportLineEnds, 1);
    SetLineEnds(0);
    Up();
    EXPECT_EQ(proc_->reportLineEnds, 0);
}

TEST_F(LineEndSetting, SaveDataNeitherCarriesNorChangesIt) {
    for (const uint32_t word : {0u, 1u}) {
        SetLineEnds(word);
        Up();
        // A save block with every byte set, and one with every byte clear.
        for (const int fill : {0xFF, 0x00}) {
            uint8_t block[FFT_SAVE_DATA_SIZE];
            std::memset(block, fill, sizeof block);
            VwSetData(block, proc_);
            EXPECT_EQ(proc_->reportLineEnds, word) << "fill " << fill;
        }
    }
}

}  // namespace
}  // namespace fft::test
