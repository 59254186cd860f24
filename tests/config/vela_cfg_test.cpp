// Reading Vela.cfg for Vela_Init: every key lands in its field of the record
// read, values are stored unchecked, VoiceID is cut to 40 characters and LibPath4 falls back
// to the module directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/vela_cfg.h"
#include "platform/module_path.h"
#include "runtime/runtime.h"
#include "test_support.h"

using namespace vela;
using vela_test::TempDir;
using vela_test::WriteFile;

namespace {

// The group name comes from the code under test, so the bodies follow it if it changes.
const std::string kHeader = std::string("[") + kVelaCfgGroup + "]\n";

// The last component of a path: "/tmp/ab" gives "ab". Without a '/', rfind returns npos, npos + 1
// wraps to 0 and the whole text is returned.
std::string Leaf(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// Each test gets its own directory and a fresh record. No Vela.cfg exists until Read writes one.
class VelaCfgRead : public ::testing::Test {
protected:
    void SetUp() override {
        s_ = InitSettings();
        // The defaults must be in place before reading, because the reader leaves the field of an
        // absent key as it was.
        s_.config = DefaultConfig();
    }
    // Replaces Vela.cfg and reads it into s_. The record is not reset in between, so a second call
    // in one test starts from what the first one left.
    int32_t Read(const std::string &body) {
        WriteFile(dir.file("Vela.cfg"), body);
        return ReadVelaCfgForInitFrom(dir.file("Vela.cfg").c_str(), &s_);
    }
    TempDir dir;
    InitSettings s_;
};

TEST_F(VelaCfgRead, MissingFileIsConfigError) {
    EXPECT_EQ(ReadVelaCfgForInitFrom(dir.file("Vela.cfg").c_str(), &s_), ERR_CONFIGFILE);
    EXPECT_EQ(ReadVelaCfgForInitFrom(nullptr, &s_), ERR_CONFIGFILE);
}

TEST_F(VelaCfgRead, EveryKeyLandsInItsField) {
    // LibPath4 names the test's own directory because a path that does not exist would be replaced
    // by the module directory.
    ASSERT_EQ(Read(kHeader + "LibPath4=" + dir.path() +
                   "\nVersion=4\nCodePage=1234\nVoiceID=ABC\nPitch=1\nVolume=2\nSpeed=3\nPuncMode=4\n"
                   "DigitMode=5\nEngMode=6\nTagMode=7\nDomain=8\nVoiceStyle=9\nBackAudio=10\n"
                   "BackAudioVolume=11\nBackAudioFlag=12\nVoiceBufSize=13\nInsertInfoSize=14\n"
                   "IdleTime=15\nTryTimes=16\nLang=1033\n"),
              ERR_NONE);
    const VelaConfig &c = s_.config;
    EXPECT_STREQ(s_.szLibPath, dir.path().c_str());
    EXPECT_EQ(c.wVersion, 4);
    EXPECT_EQ(c.nCodePage, 1234);  // stored unchecked
    EXPECT_STREQ(c.VoiceID, "ABC");
    // The sixteen keys carry the values 1 to 16 in this order, so two swapped fields give a
    // mismatch at both of their indexes.
    const int32_t got[] = {c.nPitch,        c.nVolume,         c.nSpeed,           c.nPuncMode,
                           c.nDigitMode,    c.nEngMode,        c.nTagMode,         c.nDomain,
                           c.nVoiceStyle,   c.nBackAudio,      c.nBackAudioVolume, c.nBackAudioFlag,
                           c.nVoiceBufSize, c.nInsertInfoSize, c.nIdleTime,        c.nTryTimes};
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(got[i], i + 1) << "field " << i;
    EXPECT_EQ(s_.nResourceLang, 1033);
}

TEST_F(VelaCfgRead, MissingKeysKeepDefaults) {
    // None of these lines counts: the key differs in case, the value is empty, and the last item
    // sits in another group.
    ASSERT_EQ(Read(kHeader + "pitch=9\nSpeed=\n[Other]\nVolume=1\n"), ERR_NONE);
    VelaConfig d = DefaultConfig();
    EXPECT_EQ(memcmp(&s_.config, &d, sizeof d), 0);
    EXPECT_EQ(s_.nResourceLang, 2052);
    EXPECT_EQ(std::string(s_.szLibPath), ModuleDirectory());
}

TEST_F(VelaCfgRead, SixteenBitFieldsKeepLowBits) {
    // 70000 is 65536 + 4464, so nPitch becomes 4464, and 65540 leaves 4 in wVersion. Out-of-range
    // numbers are neither clamped nor refused.
    ASSERT_EQ(Read(kHeader + "Pitch=70000\nVolume=-1\nVersion=65540\n"), ERR_NONE);
    EXPECT_EQ(s_.config.nPitch, static_cast<int16_t>(70000 & 0xFFFF));
    EXPECT_EQ(s_.config.nVolume, -1);
    EXPECT_EQ(s_.config.wVersion, 4);
}

TEST_F(VelaCfgRead, VoiceIdIsCutToFortyCharacters) {
    // A 36-character identifier and 9 letters. The cut at 40 keeps "ABCD" and drops "EFGHI".
    const std::string id45 = "93A47B28-FE41-4E99-9458-7A781484A467ABCDEFGHI";
    ASSERT_EQ(Read(kHeader + "VoiceID=" + id45 + "\nPitch=2\n"), ERR_NONE);
    // The length is passed explicitly because the 40 characters fill the field and leave no
    // terminator. Treating VoiceID as a C string would read on into the next field.
    EXPECT_EQ(std::string(s_.config.VoiceID, sizeof s_.config.VoiceID), id45.substr(0, 40));
    EXPECT_EQ(s_.config.nPitch, 2);  // the field after it is untouched
}

// A path that cannot be used is no error: reading still succeeds and the module directory takes
// its place. A relative path is joined to the directory of Vela.cfg, and ".." stays in the result
// unresolved.
TEST_F(VelaCfgRead, LibPathFallbacks) {
    const std::string moduleDir = ModuleDirectory();
    struct Case {
        const char *name;
        std::string line;
        std::string expect;
    } cases[] = {
        {"missing", "", moduleDir},
        {"not accessible", "LibPath4=" + dir.path() + "/no/such/dir\n", moduleDir},
        {"remote form", "LibPath4=10.0.0.5:8000\n", moduleDir},
        {"backslashes read as slashes", "LibPath4=" + dir.path() + "\\sub\n", dir.path() + "/sub"},
        {"relative: from the directory of Vela.cfg", "LibPath4=sub\n", dir.path() + "/sub"},
        {"relative with backslashes", "LibPath4=..\\" + Leaf(dir.path()) + "\\sub\n",
         dir.path() + "/../" + Leaf(dir.path()) + "/sub"},
        {"relative and missing", "LibPath4=nothing\n", moduleDir},
    };
    // Created before the loop, since the rows that expect "/sub" fall back to the module directory
    // if it does not exist.
    vela_test::MakeDirs(dir.file("sub"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the result of the row before, which could otherwise pass for this one, as several
        // rows expect the same directory.
        s_.szLibPath[0] = '\0';
        ASSERT_EQ(Read(kHeader + c.line), ERR_NONE);
        EXPECT_EQ(std::string(s_.szLibPath), c.expect);
    }
}

}  // namespace
