// Whole-file reading.
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/file.h"
#include "test_support.h"

using namespace vela;
using namespace vela_test;

namespace {

TEST(WholeFile, ReadsWithOneZeroByteAndRespectsItsBound) {
    TempDir dir;
    const std::string path = dir.file("def.txt");
    WriteFile(path, "[VID]\n");
    size_t size = 0;
    char *buf = ReadWholeFile(path.c_str(), &size);
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_STREQ(buf, "[VID]\n");
    free(buf);
    EXPECT_EQ(ReadWholeFile(path.c_str(), nullptr, 5), nullptr);
    EXPECT_EQ(ReadWholeFile(dir.file("none").c_str()), nullptr);
    EXPECT_EQ(ReadWholeFile(nullptr), nullptr);
}

}  // namespace
