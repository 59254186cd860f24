// Opening files (which kinds of file are kept, the errno of a refusal,
// blocking mode restored on what is kept) and whole-file reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/file.h"
#include "test_support.h"

using namespace vela;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::WriteFile;

namespace {

// Tries the file helpers on real regular files, FIFOs, directories and /dev/null. The open
// functions return an owning handle that is empty on refusal, with errno giving the reason for a
// descriptor; the whole-file reader returns null and gives its reason through a separate error
// value. Tests that need files make their own temporary directory, so none depends on what another
// left behind.
TEST(OpenRegularFile, KeepsRegularFilesInBlockingMode) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    WriteFile(path, "abc");
    UniqueFd fd = OpenRegularFile(path.c_str(), O_RDONLY);
    ASSERT_TRUE(fd);
    // O_NONBLOCK is a status flag of the open file, read with F_GETFL, while close-on-exec belongs
    // to the descriptor and needs F_GETFD.
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
    char buf[4] = {};
    EXPECT_EQ(read(fd.get(), buf, 3), 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(OpenRegularFile, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.file("f");
    // Nobody opens the other end of this FIFO, so a blocking open would hang the test instead of
    // failing.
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
        // Several neighbouring cases expect the same errno, so a value left from the previous one
        // could hide a call that sets none.
        errno = 0;
        EXPECT_FALSE(OpenRegularFile(c.path.c_str(), c.flags, c.allowCharDevice));
        EXPECT_EQ(errno, c.error);
    }
    EXPECT_FALSE(OpenRegularFile(nullptr, O_RDONLY));
}

TEST(OpenRegularFile, CharacterDevicesOnlyWhenAllowed) {
    // The same path and flags without the last argument are refused with EINVAL.
    UniqueFd fd = OpenRegularFile("/dev/null", O_WRONLY | O_APPEND, true);
    ASSERT_TRUE(fd);
    EXPECT_EQ(fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(write(fd.get(), "x", 1), 1);
}

TEST(OpenRegularStream, ModesCreateTruncateAndAppend) {
    TempDir dir;
    const std::string path = dir.file("s.txt");
    {
        // Each stream lives in its own block, so that its text is flushed and the file closed
        // before the next open.
        FilePtr f = OpenRegularStream(path.c_str(), "w");
        ASSERT_TRUE(f);
        fputs("one\n", f.get());
    }
    {
        FilePtr f = OpenRegularStream(path.c_str(), "a");
        ASSERT_TRUE(f);
        fputs("two\n", f.get());
    }
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    {
        FilePtr f = OpenRegularStream(path.c_str(), "rb");
        ASSERT_TRUE(f);
        char line[8] = {};
        ASSERT_TRUE(fgets(line, sizeof line, f.get()));
        EXPECT_STREQ(line, "one\n");
    }
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The path was readable just before, so these refusals come from the mode alone.
    EXPECT_FALSE(OpenRegularStream(path.c_str(), "x"));
    EXPECT_FALSE(OpenRegularStream(path.c_str(), nullptr));
}

TEST(UniqueFd, MovesAndReleasesOwnership) {
    UniqueFd a(open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(a);
    const int raw = a.get();
    // A move must empty its source; otherwise both objects would close the same descriptor.
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), raw);
    UniqueFd c;
    c = std::move(b);
    EXPECT_EQ(c.get(), raw);
    EXPECT_EQ(c.release(), raw);
    EXPECT_FALSE(c);
    // close succeeds only if release gave the descriptor up without closing it.
    EXPECT_EQ(close(raw), 0);
}

TEST(WholeFile, ReadsWithItsZeroBytesAndRespectsItsBound) {
    TempDir dir;
    const std::string path = dir.file("def.txt");
    WriteFile(path, "[VID]\n");
    size_t size = 0;
    // The bound is inclusive: a 6-byte file passes a limit of 6. The 3 asks for that many zero
    // bytes after the content, making 9 readable bytes, while the reported size stays 6.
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
    // The cases hold bare pointers, so these strings need names that outlive the table.
    const std::string missing = dir.file("none");
    const std::string sub = dir.file("sub");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const Case cases[] = {
        {"one byte over the bound", path.c_str(), 5, ReadFileError::TooLarge},
        {"missing file", missing.c_str(), 100, ReadFileError::Open},
        {"no path", nullptr, 100, ReadFileError::Open},
        {"a directory", sub.c_str(), 100, ReadFileError::Open},
        {"a FIFO", fifo.c_str(), 100, ReadFileError::Open},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from None makes every case prove that the call stored a reason.
        ReadFileError error = ReadFileError::None;
        EXPECT_EQ(ReadWholeFile(c.path, c.limit, nullptr, 1, &error), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
