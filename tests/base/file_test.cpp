// OpenRegularFile and OpenRegularStream (which kinds of file are kept, the
// errno of a refusal, blocking mode restored on what is kept) and whole-file
// reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "base/file.h"
#include "test_support.h"

using namespace vela;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::WriteFile;

namespace {

struct StreamCloser {
    void operator()(FILE *f) const { fclose(f); }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

TEST(OpenRegularFile, KeepsRegularFilesInBlockingMode) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    WriteFile(path, "abc");
    FileDescriptor fd = OpenRegularFile(path.c_str(), O_RDONLY);
    ASSERT_TRUE(fd);
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    char buf[4] = {};
    EXPECT_EQ(read(fd.get(), buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(OpenRegularFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("f");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::string path;
        int flags;
        bool allowCharDevice;
        int error;
    } cases[] = {
        {fifo, O_RDONLY, false, EINVAL},
        {fifo, O_RDONLY, true, EINVAL},
        // No reader: the non-blocking open for writing fails by itself.
        {fifo, O_WRONLY | O_CREAT | O_APPEND, true, ENXIO},
        {dir.path(), O_RDONLY, false, EISDIR},
        {"/dev/null", O_RDONLY, false, EINVAL},
        {"/dev/null", O_WRONLY | O_APPEND, false, EINVAL},
        {dir.file("missing"), O_RDONLY, true, ENOENT},
        {"", O_RDONLY, true, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        errno = 0;
        EXPECT_FALSE(OpenRegularFile(c.path.c_str(), c.flags, c.allowCharDevice));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_FALSE(OpenRegularFile(nullptr, O_RDONLY));
}

TEST(OpenRegularFile, CharacterDevicesOnlyWhenAllowed) {
    FileDescriptor fd = OpenRegularFile("/dev/null", O_WRONLY | O_APPEND, true);
    ASSERT_TRUE(fd);
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(write(fd.get(), "x", 1), 1);
}

TEST(OpenRegularStream, ModesCreateTruncateAndAppend) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    {
        Stream f(OpenRegularStream(path.c_str(), "w"));
        ASSERT_TRUE(f);
        fputs("one\n", f.get());
    }
    {
        Stream f(OpenRegularStream(path.c_str(), "a"));
        ASSERT_TRUE(f);
        fputs("two\n", f.get());
    }
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    {
        Stream f(OpenRegularStream(path.c_str(), "rb"));
        ASSERT_TRUE(f);
        char line[8] = {};
        ASSERT_TRUE(fgets(line, sizeof line, f.get()));
        EXPECT_STREQ(line, "one\n");
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_FALSE(OpenRegularStream(path.c_str(), "x"));
    EXPECT_FALSE(OpenRegularStream(path.c_str(), nullptr));
}

TEST(FileDescriptor, MovesAndReleasesOwnership) {
    FileDescriptor a(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    const int raw = a.get();
    FileDescriptor b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    FileDescriptor c;
    c = std::move(b);
    EXPECT_EQ(c.get(), raw);
    EXPECT_EQ(c.release(), raw);
    EXPECT_FALSE(c);
    EXPECT_EQ(close(raw), 0);
}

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
    EXPECT_EQ(ReadWholeFile(dir.path().c_str()), nullptr);
}

}  // namespace
