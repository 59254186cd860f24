// The 16-bit string helpers of UTF-16 text.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

TEST(WideStrings, LengthCopyBoundedCopyAndAppend) {
    const uint16_t abc[] = {'a', 'b', 'c', 0};
    const uint16_t de[] = {'d', 'e', 0};
    EXPECT_EQ(WideLength(abc), 3u);
    EXPECT_EQ(WideLength(abc + 3), 0u);

    uint16_t buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xEEEE);
    WideCopy(buf, abc);
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 5), (std::vector<uint16_t>{'a', 'b', 'c', 0, 0xEEEE}));
    WideAppend(buf, de);
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 7), (std::vector<uint16_t>{'a', 'b', 'c', 'd', 'e', 0, 0xEEEE}));

    std::fill(std::begin(buf), std::end(buf), 0xEEEE);
    WideCopyN(buf, abc, 2);  // at most n units, no terminator
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 3), (std::vector<uint16_t>{'a', 'b', 0xEEEE}));
    std::fill(std::begin(buf), std::end(buf), 0xEEEE);
    WideCopyN(buf, de, 6);  // stops at the zero unit and writes none
    EXPECT_EQ(std::vector<uint16_t>(buf, buf + 3), (std::vector<uint16_t>{'d', 'e', 0xEEEE}));
}

}  // namespace
