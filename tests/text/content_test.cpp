// Content of a call: text in memory, whole text files, the reserved kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "test_support.h"
#include "text_test_util.h"

using namespace vela;
using namespace vela_test;

namespace {

// Checks how the content of a call becomes a text pointer. GetContent chooses by kind between the
// caller's own pointer, a heap buffer filled from a file, and null with an error; FreeContent
// releases only the file buffer. ReadTextFile is also tested directly, and there the test frees
// the buffer itself. ContentFree keeps the kind and the address of the test's pointer, so an
// ASSERT that leaves a test early still releases the buffer.
struct ContentFree {
    uint32_t kind;
    const char **content;
    ~ContentFree() { FreeContent(kind, content); }
};

TEST(Content, TextFileOfNBytesGivesNPlusTwoBytesEndingInZeros) {
    TempDir dir;
    // Written in several code pages; the bytes are taken unchanged, a mark included.
    const std::string files[] = {
        "plain \\pitch=3\\ text",
        "\xFF\xFE" + Encode(1200, "utf16"),
        "\xFE\xFF" + Encode(1201, "utf16"),
        "\xB0\xA1\x81\x30\x81\x30",
        std::string("a\0b", 3),
    };
    for (const std::string &bytes : files) {
        std::string path = dir.file("t.txt");
        WriteFile(path, bytes);
        char *buf = nullptr;
        ASSERT_EQ(ReadTextFile(path.c_str(), &buf), ERR_NONE);
        ASSERT_NE(buf, nullptr);
        // Compares by length, not as a C string, so the file holding a, zero, b is checked beyond
        // its inner zero.
        EXPECT_EQ(std::string(buf, bytes.size()), bytes);
        EXPECT_EQ(buf[bytes.size()], 0);
        EXPECT_EQ(buf[bytes.size() + 1], 0);
        free(buf);
    }
}

// A UTF-16 reader steps over whole units: a file of odd length must still
// end in a zero unit inside the buffer, the last odd byte paired with a zero.
TEST(Content, OddLengthFileEndsInAWholeZeroUnitForUtf16) {
    struct OddCase {
        std::string bytes;
        int32_t cp;
        size_t textBytes;
    };
    // The bytes 41 00 42 gain a zero and read as units 0x0041 and 0x0042, so 4 bytes are text. In
    // 1201 the last zero of 00 41 00 pairs with an added zero and becomes the terminator, which
    // leaves 2.
    const OddCase cases[] = {
        {std::string("A\0B", 3), 1200, 4},
        {std::string("\0A\x42", 3), 1201, 4},
        {std::string("\0A\0", 3), 1201, 2},
        {"x", 1200, 2},
    };
    TempDir dir;
    for (const OddCase &c : cases) {
        const std::string path = dir.file("odd.txt");
        WriteFile(path, c.bytes);
        const char *content = nullptr;
        ASSERT_EQ(GetContent(PLAYCONTENT_TEXTFILE, path.c_str(), &content), ERR_NONE);
        ContentFree guard{PLAYCONTENT_TEXTFILE, &content};
        // An odd length needs three zeros: one completes the last unit, two form the terminator.
        // For "x" they are at offsets 1, 2 and 3.
        for (size_t i = c.bytes.size(); i < c.bytes.size() + 3; ++i) EXPECT_EQ(content[i], 0) << i;
        EXPECT_EQ(TextByteLength(content, c.cp), c.textBytes) << c.cp;
        int32_t rc = -1;
        TextSegment *first = nullptr;
        const VelaConfig cfg = MakeConfig(c.cp, 1);
        rc = ConvertTextToSegment(content, &cfg, &first);
        // Takes ownership before the ASSERT below, so a failure there does not leak the list.
        SegmentList list(first);
        ASSERT_EQ(rc, ERR_NONE);
        EXPECT_EQ(list->dwTextLen, c.textBytes);
    }
}

TEST(Content, EmptyFileIsAnEmptyTextInEveryCodePage) {
    TempDir dir;
    WriteFile(dir.file("empty.txt"), "");
    const std::string path = dir.file("empty.txt");
    const char *content = nullptr;
    ASSERT_EQ(GetContent(PLAYCONTENT_TEXTFILE, path.c_str(), &content), ERR_NONE);
    ContentFree guard{PLAYCONTENT_TEXTFILE, &content};
    ASSERT_NE(content, nullptr);
    for (int32_t cp : kAllCodePages) EXPECT_EQ(TextByteLength(content, cp), 0u) << cp;
}

TEST(Content, KindsGiveThePointerAFileBufferOrNothing) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    WriteFile(path, "hello");
    const char *text = "hello";

    const char *content = reinterpret_cast<const char *>(1);
    EXPECT_EQ(GetContent(PLAYCONTENT_TEXT, text, &content), ERR_NONE);
    EXPECT_EQ(content, text);
    FreeContent(PLAYCONTENT_TEXT, &content);  // not ours: left alone
    EXPECT_EQ(content, text);

    // The pointer still holds the text from above, so null afterwards shows that the call cleared
    // it.
    EXPECT_EQ(GetContent(PLAYCONTENT_RESERVED, text, &content), ERR_NOVOICE);
    EXPECT_EQ(content, nullptr);

    ASSERT_EQ(GetContent(PLAYCONTENT_TEXTFILE, path.c_str(), &content), ERR_NONE);
    EXPECT_NE(content, path.c_str());
    EXPECT_STREQ(content, "hello");
    // Setting the pointer to null is what allows the repeated call: it finds null, not the freed
    // address.
    FreeContent(PLAYCONTENT_TEXTFILE, &content);
    EXPECT_EQ(content, nullptr);
    FreeContent(PLAYCONTENT_TEXTFILE, &content);  // twice is harmless
}

TEST(Content, FilesThatCannotBeOpenedAreConfigFileErrors) {
    TempDir dir;
    const std::string missing = dir.file("missing.txt");
    const char *content = "x";
    EXPECT_EQ(GetContent(PLAYCONTENT_TEXTFILE, missing.c_str(), &content), ERR_CONFIGFILE);
    EXPECT_EQ(content, nullptr);
    EXPECT_EQ(GetContent(PLAYCONTENT_TEXTFILE, nullptr, &content), ERR_CONFIGFILE);
    EXPECT_EQ(content, nullptr);
    // Names that open but are no regular file.
    for (const std::string &name : {dir.path(), std::string("/dev/zero")}) {
        // /dev/zero never reaches an end of file, so a reader that did not refuse it would not
        // finish by reading to the end.
        EXPECT_EQ(GetContent(PLAYCONTENT_TEXTFILE, name.c_str(), &content), ERR_CONFIGFILE) << name;
        EXPECT_EQ(content, nullptr);
    }
}

TEST(Content, FilesAboveTheSizeCapAreRefusedWithoutReading) {
    TempDir dir;
    const std::string path = dir.file("huge.txt");
    // A sparse file just above 64 MiB: its size is what counts.
    int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (64 << 20) + 1), 0);
    close(fd);
    // Starts as a non-null marker, so the null check proves that a refused read overwrites the
    // caller's pointer.
    char *buf = reinterpret_cast<char *>(1);
    EXPECT_EQ(ReadTextFile(path.c_str(), &buf), ERR_MEMORY);
    EXPECT_EQ(buf, nullptr);

    // Exactly at the cap is still read.
    fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 64 << 20), 0);
    close(fd);
    ASSERT_EQ(ReadTextFile(path.c_str(), &buf), ERR_NONE);
    // The index equals the file size, 67108864, so this is the first byte after the text.
    EXPECT_EQ(buf[64 << 20], 0);
    free(buf);
}

}  // namespace
