// INI reading rules through the parameter-source calls: blanks around '=',
// comments, exact keys and groups, value blanks, empty values, the
// 19-character integer limit, long lines, and write-back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/ini_file.h"
#include "config/param_source.h"
#include "test_support.h"

using namespace vela;
using vela_test::ReadFile;
using vela_test::TempDir;
using vela_test::WriteFile;

namespace {

// The doubled backslashes are C++ escapes; the group name in the file has single ones.
constexpr const char *kGroup = "SOFTWARE\\Corvana\\Vela4_Professional";
// Ends with a line feed, so a test can append its items directly.
const std::string kHeader = std::string("[") + kGroup + "]\n";

// Opens a source and owns it until the end of the scope. A failed open is recorded as a test
// failure, but construction goes on with a null source.
struct Source {
    ConfigSourcePtr src;
    explicit Source(const std::string &path, int32_t mode = CONFIG_MODE_READ) {
        ConfigParamSource *raw = nullptr;
        EXPECT_EQ(vOpenConfigParamSource(CONFIG_SOURCE_INI, path.c_str(), mode, &raw, 0), 0);
        src.reset(raw);
    }
    // Returns true only when the call reports 0. The size goes in as the room available at out.
    bool Int(const char *key, int32_t *out, const char *group = kGroup) {
        int32_t size = sizeof *out;
        return vGetConfigParam(src.get(), key, CONFIG_PARAM_INT, out, &size, group, 0) == 0;
    }
    // Here cap is the full buffer size, terminator included. On failure *out keeps its old value,
    // so check the result before using it.
    bool Text(const char *key, std::string *out, int32_t cap = 300) {
        std::string buf(static_cast<size_t>(cap), '\0');
        int32_t size = cap;
        if (vGetConfigParam(src.get(), key, CONFIG_PARAM_TEXT, buf.data(), &size, kGroup, 0) != 0) return false;
        // The call replaces the capacity with the bytes used, counting the terminator: "#x" gives
        // 3.
        EXPECT_EQ(static_cast<size_t>(size), strlen(buf.c_str()) + 1);
        *out = buf.c_str();
        return true;
    }
};

// One file body and what reading "Pitch" from it should give; value is compared only when found is
// true.
struct IntCase {
    const char *name;
    std::string body;  // lines after the group header
    bool found;
    int32_t value;
};

// An item without a usable value counts as missing, but text that is not a number is found and
// converts to 0. The length limit applies to the characters and not to the number: 42 padded with
// zeros to 19 characters is read, and padded to 20 it is missing.
TEST(IniFile, IntegerItems) {
    const IntCase cases[] = {
        {"plain", "Pitch=7\n", true, 7},
        {"blanks around equals", "Pitch \t=  7\n", true, 7},
        {"comment line", "#Pitch=9\n", false, 0},
        {"comment after value stops conversion", "Pitch=9 # loud\n", true, 9},
        {"key case differs", "pitch=9\n", false, 0},
        {"empty value is missing", "Pitch=\n", false, 0},
        {"blank value is missing", "Pitch=  \t\n", false, 0},
        {"two-byte blank skipped", "Pitch=\xA3\xA0\t8\n", true, 8},
        {"not a number gives 0", "Pitch=loud\n", true, 0},
        {"negative", "Pitch=-3\n", true, -3},
        {"CRLF line end", "Pitch=6\r\n", true, 6},
        {"19 characters", "Pitch=0000000000000000042\n", true, 42},
        {"20 characters is missing", "Pitch=00000000000000000042\n", false, 0},
        {"later item of same key ignored", "Pitch=1\nPitch=2\n", true, 1},
        {"item after second group", "[Other]\nPitch=4\n", false, 0},
        {"line without equals", "Pitch\n", false, 0},
        {"last line without line feed", "Pitch=3", true, 3},
    };
    TempDir dir;
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("t.cfg");
        // Each row rewrites the same file. The comment and the empty line come first so that the
        // group header is never the first line.
        WriteFile(path, "# settings\n\n" + kHeader + c.body);
        Source s(path);
        // A start value that no row expects. With 0, the "loud" row would pass even if the call
        // never stored a result.
        int32_t v = -12345;
        EXPECT_EQ(s.Int("Pitch", &v), c.found);
        if (c.found) {
            EXPECT_EQ(v, c.value);
        }
    }
}

TEST(IniFile, TextItems) {
    TempDir dir;
    std::string path = dir.file("t.cfg");
    // A '#' opens a comment only at the start of a line, so it stays part of a value. The first
    // '=' ends the key and later ones belong to the value.
    WriteFile(path, kHeader +
                        "Name=9 # loud\n"
                        "Spaced=  a b  \n"
                        "Hash=#x\n"
                        "Eq=a=b\n");
    Source s(path);
    std::string v;
    ASSERT_TRUE(s.Text("Name", &v));
    EXPECT_EQ(v, "9 # loud");
    ASSERT_TRUE(s.Text("Spaced", &v));
    EXPECT_EQ(v, "a b  ");  // leading blanks go, trailing ones stay
    ASSERT_TRUE(s.Text("Hash", &v));
    EXPECT_EQ(v, "#x");
    ASSERT_TRUE(s.Text("Eq", &v));
    EXPECT_EQ(v, "a=b");
    // Capacity: length + 1 must fit.
    EXPECT_TRUE(s.Text("Hash", &v, 3));
    // A value that does not fit is refused, not cut: "#x" needs 3 bytes.
    EXPECT_FALSE(s.Text("Hash", &v, 2));
}

TEST(IniFile, GroupHeaderMustMatchExactly) {
    TempDir dir;
    std::string path = dir.file("t.cfg");
    // The first header differs from kGroup only in case, the second only by the blanks inside its
    // brackets. Neither may match.
    WriteFile(path, "[software\\corvana\\vela4_professional]\nPitch=1\n[ " + std::string(kGroup) + " ]\nPitch=2\n");
    Source s(path);
    int32_t v = 0;
    EXPECT_FALSE(s.Int("Pitch", &v));
    // Asking with the lower-case name finds the item, which shows that the group was read and that
    // only the comparison kept it out above.
    EXPECT_TRUE(s.Int("Pitch", &v, "software\\corvana\\vela4_professional"));
    EXPECT_EQ(v, 1);
}

TEST(IniFile, LongLineIsReadInPieces) {
    TempDir dir;
    std::string path = dir.file("t.cfg");
    // The first 2047 bytes are one line; the rest ("Pitch=5") is the next.
    std::string filler = "X=" + std::string(CIniFile::kMaxLine - 2, 'a');
    // No line feed stands between the filler and "Pitch=5". The item is found only because the
    // reader starts a new line once the length limit is reached.
    WriteFile(path, kHeader + filler + "Pitch=5\n");
    Source s(path);
    int32_t v = 0;
    ASSERT_TRUE(s.Int("Pitch", &v));
    EXPECT_EQ(v, 5);
    std::string text;
    // The value has 2045 characters, far more than the default capacity of 300.
    ASSERT_TRUE(s.Text("X", &text, 4096));
    EXPECT_EQ(text.size(), CIniFile::kMaxLine - 2);
}

TEST(IniFile, EmptyAndMissingFiles) {
    TempDir dir;
    ConfigParamSource *raw = nullptr;
    // A failed open must leave the output pointer null, so that nobody frees or uses a source that
    // was not made.
    EXPECT_NE(vOpenConfigParamSource(CONFIG_SOURCE_INI, dir.file("none.cfg").c_str(), CONFIG_MODE_READ, &raw, 0), 0);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(vOpenConfigParamSource(CONFIG_SOURCE_INI, nullptr, CONFIG_MODE_READ, &raw, 0), -1);

    // A file without any group still opens; only the lookups in it fail.
    WriteFile(dir.file("empty.cfg"), "# only a comment\n\n");
    Source s(dir.file("empty.cfg"));
    int32_t v = 0;
    EXPECT_FALSE(s.Int("Pitch", &v));
}

// The file exists and is valid, so each refusal can come only from the source kind.
TEST(IniFile, OnlyFileSourcesAreBuilt) {
    TempDir dir;
    WriteFile(dir.file("t.cfg"), kHeader + "Pitch=1\n");
    for (int32_t kind : {0, 2, 3, 4, 5}) {
        ConfigParamSource *raw = nullptr;
        EXPECT_NE(vOpenConfigParamSource(kind, dir.file("t.cfg").c_str(), CONFIG_MODE_READ, &raw, 0), 0) << kind;
        EXPECT_EQ(raw, nullptr);
    }
}

// Each call spoils one argument and keeps the others valid, so a failure points to the check that
// is absent. The item itself exists, which rules out a plain "not found".
TEST(IniFile, GetRejectsBadArguments) {
    TempDir dir;
    WriteFile(dir.file("t.cfg"), kHeader + "Pitch=1\n");
    Source s(dir.file("t.cfg"));
    int32_t v = 0;
    int32_t size = sizeof v;
    EXPECT_EQ(vGetConfigParam(s.src.get(), nullptr, CONFIG_PARAM_INT, &v, &size, kGroup, 0), -1);
    EXPECT_EQ(vGetConfigParam(s.src.get(), "Pitch", CONFIG_PARAM_INT, &v, &size, nullptr, 0), -1);
    EXPECT_EQ(vGetConfigParam(s.src.get(), "Pitch", 3, &v, &size, kGroup, 0), -1);
    EXPECT_EQ(vGetConfigParam(nullptr, "Pitch", CONFIG_PARAM_INT, &v, &size, kGroup, 0), -1);
    size = 2;  // too small for an integer
    EXPECT_EQ(vGetConfigParam(s.src.get(), "Pitch", CONFIG_PARAM_INT, &v, &size, kGroup, 0), -1);
}

TEST(IniFile, SetAndWriteBack) {
    TempDir dir;
    std::string path = dir.file("t.cfg");
    WriteFile(path, "# c\n" + kHeader + "Pitch = 1\n\nName=old\n[Other]\nSpeed=2\n");
    {
        // The inner scope matters: the file is compared only after this source has been destroyed,
        // when the changes must have reached it.
        Source s(path, CONFIG_MODE_WRITE);
        int32_t pitch = 8;
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Pitch", CONFIG_PARAM_INT, &pitch, sizeof pitch), 0);
        // The size of a text includes its terminator: 8 characters and 1 make 9.
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Name", CONFIG_PARAM_TEXT, "new name", 9), 0);
        // Only existing items in the group can be set.
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Speed", CONFIG_PARAM_INT, &pitch, sizeof pitch), -1);
        EXPECT_EQ(vSetConfigParam(s.src.get(), "Missing", "Pitch", CONFIG_PARAM_INT, &pitch, sizeof pitch), -1);
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, nullptr, CONFIG_PARAM_INT, &pitch, sizeof pitch), -1);
        EXPECT_EQ(vSetConfigParam(s.src.get(), nullptr, "Pitch", CONFIG_PARAM_INT, &pitch, sizeof pitch), -1);
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Pitch", 7, &pitch, sizeof pitch), -1);
        // A value as long as a whole line leaves no room for "Name=" in front of it. The refusal
        // must also leave "new name" in place, as the final comparison shows.
        std::string big(CIniFile::kMaxLine, 'x');
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Name", CONFIG_PARAM_TEXT, big.c_str(),
                                  static_cast<int32_t>(big.size() + 1)),
                  -1);
        // A value that was set can be read back from the same source before anything is written to
        // the file.
        int32_t v = 0;
        EXPECT_TRUE(s.Int("Pitch", &v));
        EXPECT_EQ(v, 8);
    }
    // Empty lines and blanks around '=' are not written back.
    EXPECT_EQ(ReadFile(path), "# c\n" + kHeader + "Pitch=8\nName=new name\n[Other]\nSpeed=2\n");
}

TEST(IniFile, ReadModeLeavesFileAlone) {
    TempDir dir;
    std::string path = dir.file("t.cfg");
    // The blanks around '=' and the empty line would vanish in a write-back, so even a rewrite
    // with unchanged values would show up.
    const std::string body = kHeader + "Pitch = 1\n\n";
    WriteFile(path, body);
    {
        Source s(path, CONFIG_MODE_READ);
        int32_t pitch = 3;
        // Setting succeeds in read mode too, but it changes only the source in memory. A return of
        // 0 therefore does not promise that the value is kept.
        EXPECT_EQ(vSetConfigParam(s.src.get(), kGroup, "Pitch", CONFIG_PARAM_INT, &pitch, sizeof pitch), 0);
    }
    EXPECT_EQ(ReadFile(path), body);
}

}  // namespace
