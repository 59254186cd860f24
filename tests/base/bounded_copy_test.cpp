// Bounded copies into fixed fields: cut to the field, always terminated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/bounded_copy.h"

using namespace vela;

namespace {

// Runs each source through both forms of CopyBounded, one given the size and one taking it from
// the array, and checks that a five-byte field keeps at most four characters.
TEST(BoundedCopy, CutsToTheFieldAndTerminates) {
    const struct {
        const char *src;
        const char *expect;
    } cases[] = {{"", ""}, {"abc", "abc"}, {"abcd", "abcd"}, {"abcde", "abcd"}, {"abcdefgh", "abcd"}};
    for (const auto &c : cases) {
        char field[6];
        memset(field, 'x', sizeof field);
        CopyBounded(field, 5, c.src);
        EXPECT_STREQ(field, c.expect) << c.src;
        EXPECT_EQ(field[5], 'x') << "nothing past the field";
        char whole[5];
        CopyBounded(whole, std::string(c.src));
        EXPECT_STREQ(whole, c.expect) << c.src;
    }
    // Size 0 leaves no room even for a terminator, so nothing may be written.
    char untouched = 'x';
    CopyBounded(&untouched, 0, "abc");
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
