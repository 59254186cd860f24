// Whole-file reading.
#include <gtest/gtest.h>

#include <string>

#include "base/file.h"
#include "test_support.h"

using namespace vela;
using namespace vela_test;

namespace {

TEST(WholeFile, ReadsWithItsZeroBytesAndRespectsItsBound) {
    TempDir dir;
    const std::string path = dir.file("def.txt");
    WriteFile(path, "[VID]\n");
    size_t size = 0;
    FileBuffer buf(ReadWholeFile(path.c_str(), 6, &size, 3));
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(buf.get(), 9), std::string("[VID]\n\0\0\0", 9));
}

TEST(WholeFile, RefusalsSayWhy) {
    TempDir dir;
    const std::string path = dir.file("def.txt");
    WriteFile(path, "[VID]\n");
    vela_test::MakeDirs(dir.file("sub"));
    struct Case {
        const char *what;
        const char *path;
        size_t limit;
        ReadFileError error;
    };
    const std::string missing = dir.file("none");
    const std::string sub = dir.file("sub");
    const Case cases[] = {
        {"one byte over the bound", path.c_str(), 5, ReadFileError::TooLarge},
        {"missing file", missing.c_str(), 100, ReadFileError::Open},
        {"no path", nullptr, 100, ReadFileError::Open},
        {"a directory", sub.c_str(), 100, ReadFileError::Open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReadFileError error = ReadFileError::None;
        EXPECT_EQ(ReadWholeFile(c.path, c.limit, nullptr, 1, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
