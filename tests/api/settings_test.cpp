// The settings calls: Vela_Set stores field by field and stops at the first
// bad one, Vela_SetParam checks the whole value, Vela_GetParam widens by the
// field's sign, and the whole-record check of session starts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/mman.h>

#include "catalogue_fixture.h"
#include "session/settings_rules.h"

using namespace vela_test;

namespace {

// The 36 characters leave space for a terminator and padding in the 40-byte VoiceID. The ID is
// spelled out here and not taken from DefaultConfig, so the defaults test does not compare the
// library with itself.
constexpr const char *kDefaultVoice = "93A47B28-FE41-4E99-9458-7A781484A467";

class Settings : public InitialisedLibrary {
protected:
    // Returns a copy, so a snapshot taken before a call stays fixed while the library's own record
    // changes.
    VelaConfig Current() {
        VelaConfig c;
        EXPECT_EQ(vela::inner::Get(&c), ERR_NONE);
        return c;
    }
};

TEST(SettingsDefaults, GetReturnsTheBuiltInRecord) {
    ResetLibrary();
    VelaConfig c;
    // The fill makes a field that Get leaves unwritten show up, even where the expected value is
    // zero, as in wReserved.
    memset(&c, 0xCC, sizeof c);
    ASSERT_EQ(vela::inner::Get(&c), ERR_NONE);
    EXPECT_EQ(c.wVersion, 4);
    EXPECT_EQ(c.nCodePage, 936);
    EXPECT_STREQ(c.VoiceID, kDefaultVoice);
    EXPECT_EQ(c.VoiceID[39], 0);
    EXPECT_EQ(c.nPitch, 5);
    EXPECT_EQ(c.nTryTimes, 10);
    EXPECT_EQ(c.nIdleTime, 10);
    EXPECT_EQ(c.nVoiceStyle, 1);
    EXPECT_EQ(c.nBackAudioVolume, 50);
    EXPECT_EQ(c.nBackAudioFlag, 1);
    EXPECT_EQ(c.nVoiceBufSize, 0);
    for (uint16_t w : c.wReserved) EXPECT_EQ(w, 0);
    EXPECT_EQ(vela::inner::Get(nullptr), ERR_INVALIDPARAM);
}

// What a refused Set has stored shows how far it got. The first call takes the code page and digit
// mode and stops at the domain; the second gets past the domain and stops at the voice ID.
TEST(SettingsBeforeInit, SetStopsAtTheDomainOrTheVoice) {
    ResetLibrary();
    VelaConfig c = vela::DefaultConfig();
    c.nCodePage = 65001;
    c.nDigitMode = 2;
    EXPECT_EQ(vela::inner::Set(&c), ERR_INVALIDSETTING);  // no domain is known yet
    EXPECT_EQ(vela::G().config.nCodePage, 65001);
    EXPECT_EQ(vela::G().config.nDigitMode, 2);
    // As int16_t this is -1, the keep value, which passes the domain check without naming a
    // domain.
    c.nDomain = static_cast<int16_t>(0xFFFF);
    c.nPitch = 8;
    EXPECT_EQ(vela::inner::Set(&c), ERR_INVALIDSETTING);  // now at the voice ID
    EXPECT_EQ(vela::G().config.nPitch, 8);
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_DOMAIN, 0), ERR_INVALIDSETTING);
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(kDefaultVoice)),
              ERR_INVALIDSETTING);
    // The refused calls left code page 65001, digit mode 2 and pitch 8 in the global record, which
    // outlives this test.
    vela::G().config = vela::DefaultConfig();
}

TEST_F(Settings, SetStoresEachFieldAsItPasses) {
    VelaConfig good = vela::DefaultConfig();
    good.nCodePage = 950;
    good.nDigitMode = 1;
    good.nDomain = 3;
    good.nVolume = 9;
    good.nIdleTime = 30;  // never taken by Vela_Set
    good.bAutoReconnect = 1;
    strcpy(good.VoiceID, "a0000000-0000-0000-0000-000000000002");
    ASSERT_EQ(vela::inner::Set(&good), ERR_NONE);
    VelaConfig c = Current();
    EXPECT_EQ(c.nCodePage, 950);
    EXPECT_EQ(c.nDomain, 3);
    EXPECT_EQ(c.nVolume, 9);
    EXPECT_EQ(c.nIdleTime, 10);
    EXPECT_EQ(c.bAutoReconnect, 1u);
    EXPECT_STREQ(c.VoiceID, "a0000000-0000-0000-0000-000000000002");

    // Each row edits a copy of good, and check compares the record before and after the call.
    // Pairing a refused field with one checked earlier or later pins down the order of the checks.
    // The lambdas must not capture, or they would not convert to function pointers.
    struct Case {
        const char *what;
        void (*change)(VelaConfig &);
        int32_t result;
        bool (*check)(const VelaConfig &before, const VelaConfig &after);
    } cases[] = {
        {"keep value leaves the pitch",
         [](VelaConfig &r) {
             r.nPitch = static_cast<int16_t>(0xFFFF);
             r.nSpeed = 2;
         },
         ERR_NONE, [](const VelaConfig &b, const VelaConfig &a) { return a.nPitch == b.nPitch && a.nSpeed == 2; }},
        {"pitch 10 after code page and digit mode are stored",
         [](VelaConfig &r) {
             r.nCodePage = 1252;
             r.nDigitMode = 3;
             // The highest pitch is 9, so 10 is the first value too large. Speed is checked after
             // pitch and keeps its old value, while the two fields before it stay changed.
             r.nPitch = 10;
             r.nSpeed = 1;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) {
             return a.nCodePage == 1252 && a.nDigitMode == 3 && a.nSpeed == b.nSpeed;
         }},
        {"code page has no keep value",
         [](VelaConfig &r) {
             // For this field 0xFFFF is refused as an unknown code page. Digit mode comes later,
             // so it stays at the 1 from good and does not become 0.
             r.nCodePage = 0xFFFF;
             r.nDigitMode = 0;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) { return a.nCodePage == b.nCodePage && a.nDigitMode == 1; }},
        {"negative value is out of range", [](VelaConfig &r) { r.nEngMode = -2; }, ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) { return a.nEngMode == b.nEngMode; }},
        {"domain 5 is below 32 but unknown",
         [](VelaConfig &r) {
             // A range check alone would let 5 through; the domain also has to be one the library
             // knows. nEngMode is checked later, so its 2 does not reach the record.
             r.nDomain = 5;
             r.nEngMode = 2;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) { return a.nDomain == b.nDomain && a.nEngMode == b.nEngMode; }},
        {"unknown voice stops before the voice style",
         [](VelaConfig &r) {
             // Well-formed text is not enough, the voice has to be known. Tag mode is checked
             // before the voice ID and is stored as 4; the voice style is checked after it and is
             // not stored.
             strcpy(r.VoiceID, "C0000000-0000-0000-0000-000000000000");
             r.nTagMode = 4;
             r.nVoiceStyle = 0;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) {
             return a.nTagMode == 4 && a.nVoiceStyle == b.nVoiceStyle && strcmp(a.VoiceID, b.VoiceID) == 0;
         }},
        {"background flag has no keep value",
         [](VelaConfig &r) {
             r.nBackAudio = 7;
             r.nBackAudioFlag = 0xFFFF;
             r.nVoiceBufSize = 64;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) {
             return a.nBackAudio == 7 && a.nVoiceBufSize == b.nVoiceBufSize;
         }},
        {"buffer size between the ranges", [](VelaConfig &r) { r.nVoiceBufSize = 8; }, ERR_INVALIDSETTING,
         [](const VelaConfig &b, const VelaConfig &a) { return a.nVoiceBufSize == b.nVoiceBufSize; }},
        {"reconnect keep value",
         [](VelaConfig &r) {
             // The keep value of this 32-bit field has all 32 bits set, not just the low 16. The
             // record holds 1 at this point, so a keep value stored by mistake would show.
             r.bAutoReconnect = 0xFFFFFFFFu;
             r.nTryTimes = 100;
         },
         ERR_NONE,
         [](const VelaConfig &b, const VelaConfig &a) {
             return a.bAutoReconnect == b.bAutoReconnect && a.nTryTimes == 100;
         }},
        {"reconnect 2",
         [](VelaConfig &r) {
             r.bAutoReconnect = 2;
             r.nTryTimes = 0;
         },
         ERR_INVALIDSETTING, [](const VelaConfig &, const VelaConfig &a) { return a.nTryTimes == 0; }},
        {"reserved word after everything else",
         [](VelaConfig &r) {
             // The reserved words are checked last: one nonzero word makes the call fail, yet the
             // reconnect switch and the insert size have been stored by then.
             r.wReserved[5] = 1;
             r.bAutoReconnect = 0;
             r.nInsertInfoSize = 1000;
         },
         ERR_INVALIDSETTING,
         [](const VelaConfig &, const VelaConfig &a) { return a.bAutoReconnect == 0 && a.nInsertInfoSize == 1000; }},
        {"wrong version stores nothing",
         [](VelaConfig &r) {
             // The version is checked before anything is stored, so the record must stay the same
             // byte for byte, code page included.
             r.wVersion = 3;
             r.nCodePage = 932;
         },
         ERR_VERSION, [](const VelaConfig &b, const VelaConfig &a) { return memcmp(&a, &b, sizeof a) == 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A refused row leaves part of its values behind. Putting good back first keeps a row's
        // result independent of the rows before it.
        ASSERT_EQ(vela::inner::Set(&good), ERR_NONE);
        const VelaConfig before = Current();
        VelaConfig in = good;
        c.change(in);
        EXPECT_EQ(vela::inner::Set(&in), c.result);
        EXPECT_TRUE(c.check(before, Current()));
    }
    EXPECT_EQ(vela::inner::Set(nullptr), ERR_INVALIDPARAM);
}

// An accepted value must read back unchanged, and a refused one must leave the whole record as it
// was. There is no keep value on this path: -1 is refused for the pitch.
TEST_F(Settings, SetParamChecksTheWholeValue) {
    struct Case {
        int32_t param;
        // Pointer width lets a row hold more than 16 bits. 0x10005 has 5 in its low 16 bits and
        // would pass as a pitch if it were cut to the field's width before the range check. Domain
        // 35 is 3 modulo 32, so a 32-bit mask lookup without a range check could take it for the
        // known domain 3.
        intptr_t value;
        int32_t result;
    } cases[] = {
        {VELA_PARAM_PITCH, 9, ERR_NONE},
        {VELA_PARAM_PITCH, 10, ERR_INVALIDSETTING},
        {VELA_PARAM_PITCH, -1, ERR_INVALIDSETTING},
        {VELA_PARAM_PITCH, 0x10005, ERR_INVALIDSETTING},
        {VELA_PARAM_IDLETIME, 60, ERR_NONE},
        {VELA_PARAM_IDLETIME, 61, ERR_INVALIDSETTING},
        {VELA_PARAM_CODEPAGE, 65001, ERR_NONE},
        {VELA_PARAM_CODEPAGE, 1234, ERR_INVALIDSETTING},
        {VELA_PARAM_DOMAIN, 3, ERR_NONE},
        {VELA_PARAM_DOMAIN, 5, ERR_INVALIDSETTING},
        {VELA_PARAM_DOMAIN, 35, ERR_INVALIDSETTING},
        {VELA_PARAM_AUTORECONNECT, 1, ERR_NONE},
        {VELA_PARAM_AUTORECONNECT, 2, ERR_INVALIDSETTING},
        {VELA_PARAM_BACKAUDIO, 10000, ERR_NONE},
        {VELA_PARAM_BACKAUDIO, 10001, ERR_INVALIDSETTING},
        {VELA_PARAM_BACKAUDIOFLAG, 0xFFFF, ERR_INVALIDSETTING},
        {VELA_PARAM_VOICEBUFSIZE, 0, ERR_NONE},
        {VELA_PARAM_VOICEBUFSIZE, 15, ERR_INVALIDSETTING},
        {VELA_PARAM_VOICEBUFSIZE, 8192, ERR_NONE},
        {VELA_PARAM_INSERTINFOSIZE, 1001, ERR_INVALIDSETTING},
        {VELA_PARAM_TAGMODE, 4, ERR_NONE},
        {VELA_PARAM_TAGMODE, 5, ERR_INVALIDSETTING},
        {VELA_PARAM_TRYTIMES, 100, ERR_NONE},
        {VELA_PARAM_TRYTIMES, 101, ERR_INVALIDSETTING},
        {19, 0, ERR_INVALIDPARAM},
        {-1, 0, ERR_INVALIDPARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "param " << c.param << " value " << c.value);
        // Accepted rows are not undone, so the snapshot has to be taken anew for each row.
        const VelaConfig before = Current();
        EXPECT_EQ(vela::inner::SetParam(c.param, static_cast<uintptr_t>(c.value)), c.result);
        uint32_t got = 0;
        if (c.result == ERR_NONE) {
            ASSERT_EQ(vela::inner::GetParam(c.param, &got), ERR_NONE);
            EXPECT_EQ(got, static_cast<uint32_t>(c.value));
        } else {
            VelaConfig after = Current();
            EXPECT_EQ(memcmp(&before, &after, sizeof before), 0);
        }
    }
}

TEST_F(Settings, VoiceIdParamIsTheAddressOfItsText) {
    const char lower[] = "a0000000-0000-0000-0000-000000000003";
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(lower)), ERR_NONE);
    EXPECT_STREQ(vela::G().config.VoiceID, lower);
    const char unknown[] = "C0000000-0000-0000-0000-000000000000";
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(unknown)), ERR_INVALIDSETTING);
    // A zero address gives ERR_INVALIDSETTING, the same as an unknown voice, whereas the
    // unreadable addresses below give ERR_INVALIDPARAM.
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, 0), ERR_INVALIDSETTING);
    // A number where the address belongs, or an unmapped address, is refused
    // without being read.
    void *page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure as MAP_FAILED, not as null. Reading a PROT_NONE page faults, so a call
    // that touched it would end the test process instead of returning an error.
    ASSERT_NE(page, MAP_FAILED);
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, 9), ERR_INVALIDPARAM);
    EXPECT_EQ(vela::inner::SetParam(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(page)), ERR_INVALIDPARAM);
    munmap(page, 4096);
    EXPECT_STREQ(vela::G().config.VoiceID, lower);

    // GetParam writes the voice ID as 40 raw bytes through the uint32_t pointer, so the caller's
    // buffer must hold that much. The last 8 bytes are a guard that shows a write past the field.
    unsigned char out[48];
    memset(out, 0x5A, sizeof out);
    ASSERT_EQ(vela::inner::GetParam(VELA_PARAM_VOICEID, reinterpret_cast<uint32_t *>(out)), ERR_NONE);
    EXPECT_EQ(memcmp(out, vela::G().config.VoiceID, 40), 0);
    for (size_t i = 40; i < sizeof out; ++i) EXPECT_EQ(out[i], 0x5A) << i;
}

TEST_F(Settings, GetParamWidensByTheFieldsSign) {
    // Vela.cfg values are not range-checked, so they reach every bit pattern.
    ResetLibrary();
    // The fixture has already initialised the library, hence the reset above. The settings text
    // has to be in place before Init runs again and loads it.
    VelaCfg wide("Pitch=65535\nCodePage=65001\nBackAudioFlag=65535\nDomain=65534\n");
    ASSERT_EQ(vela::inner::Init(tree.path().c_str()), ERR_NONE);
    // 65535 in the signed 16-bit pitch is -1 and widens to 0xFFFFFFFF; 65534 in the domain is -2
    // and gives 0xFFFFFFFE. The code page and background flag are unsigned, so 65535 stays 0xFFFF.
    // Speed is not in the text and reads as 5.
    struct Case {
        int32_t param;
        uint32_t value;
    } cases[] = {
        {VELA_PARAM_PITCH, 0xFFFFFFFFu},     {VELA_PARAM_DOMAIN, 0xFFFFFFFEu}, {VELA_PARAM_CODEPAGE, 65001u},
        {VELA_PARAM_BACKAUDIOFLAG, 0xFFFFu}, {VELA_PARAM_SPEED, 5u},
    };
    for (const Case &c : cases) {
        uint32_t got = 0;
        ASSERT_EQ(vela::inner::GetParam(c.param, &got), ERR_NONE);
        EXPECT_EQ(got, c.value) << c.param;
    }
    uint32_t got = 0;
    EXPECT_EQ(vela::inner::GetParam(19, &got), ERR_INVALIDPARAM);
    EXPECT_EQ(vela::inner::GetParam(0, nullptr), ERR_INVALIDPARAM);
}

TEST_F(Settings, WholeRecordCheckRefusesAnyBadField) {
    // The unchanged record has to pass first; only then does a false result below point to the one
    // field that a row changed.
    EXPECT_TRUE(vela::CheckWholeConfig(vela::G().config));
    // Idle time 99 passes although SetParam takes no more than 60. The keep values are refused, as
    // they have a meaning only when Set merges a record into the current one.
    struct Case {
        const char *what;
        void (*change)(VelaConfig &);
        bool valid;
    } cases[] = {
        {"idle time is not checked", [](VelaConfig &r) { r.nIdleTime = 99; }, true},
        {"version", [](VelaConfig &r) { r.wVersion = 5; }, false},
        {"keep value is not valid here", [](VelaConfig &r) { r.nPitch = static_cast<int16_t>(0xFFFF); }, false},
        {"reconnect keep value", [](VelaConfig &r) { r.bAutoReconnect = 0xFFFFFFFFu; }, false},
        {"unknown domain", [](VelaConfig &r) { r.nDomain = 5; }, false},
        {"unknown voice", [](VelaConfig &r) { strcpy(r.VoiceID, "C0000000-0000-0000-0000-000000000000"); }, false},
        {"code page", [](VelaConfig &r) { r.nCodePage = 1234; }, false},
        {"background flag", [](VelaConfig &r) { r.nBackAudioFlag = 2; }, false},
        {"reserved word", [](VelaConfig &r) { r.wReserved[0] = 1; }, false},
    };
    for (const Case &c : cases) {
        VelaConfig r = vela::G().config;
        c.change(r);
        EXPECT_EQ(vela::CheckWholeConfig(r), c.valid) << c.what;
    }
}

}  // namespace
