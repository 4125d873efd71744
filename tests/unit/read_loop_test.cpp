// The read loop: byte classes, pending blanks, columns, breaks and stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "document.h"
#include "interpreter/read_loop.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;

std::vector<std::string> WithPreamble(std::vector<std::string> body) {
    std::vector<std::string> all = OpenPreamble();
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

TEST(ReadLoop, EmptyFileEndsTheDocument) {
    Document doc({});
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(doc.recorder.events, ElementsAreArray(WithPreamble({"break 2 0 -> 0"})));
}

}  // namespace
}  // namespace fft::test
