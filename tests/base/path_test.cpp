// Path separators: paths written on Windows read with '/', and the directory
// of a path cut at its last separator of either kind.
#include <gtest/gtest.h>

#include <string>

#include "base/path.h"

using namespace vela;

namespace {

TEST(Paths, BackslashesReadAsSlashes) {
    char path[] = "C:\\voices\\eng/tts.so";
    ToForwardSlashes(path);
    EXPECT_STREQ(path, "C:/voices/eng/tts.so");
}

TEST(Paths, DirectoryEndsAtTheLastSeparatorOfEitherKind) {
    const struct {
        const char *path;
        const char *dir;
    } cases[] = {
        {"/lib/voices/tts.so", "/lib/voices"},
        {"/lib\\voices/tts.so", "/lib\\voices"},
        {"/lib/voices\\tts.so", "/lib/voices"},
        {"/tts.so", ""},
        {"tts.so", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(PathDirectory(c.path), c.dir) << c.path;
}

}  // namespace
