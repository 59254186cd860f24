// Every one of the 42 exports through a freshly loaded library copy, at log
// levels 0 to 3: the exact entry line with its formatted arguments, the
// caller's text and the settings line at detail level, the return line, and
// no line at all for the calls that are not traced.
#include <gtest/gtest.h>

#include <vela/vela.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib_harness.h"

using vela_test::LibHarness;
using vela_test::VelaCfgHeader;

namespace {

constexpr const char *kVoice = "93A47B28-FE41-4E99-9458-7A781484A467";
// The settings line of the built-in record, after its leading marker.
constexpr const char *kDefaultSettings =
    " wVersion: 0x4, nCodePage: 936, VoiceID: 93A47B28-FE41-4E99-9458-7A781484A467, nDomain: 0, nPitch: 5, "
    "nVolume: 5, nSpeed: 5, nPuncMode: 0, nDigitMode: 0, nEngMode: 0, nTagMode: 0,nTryTimes: 10, nIdleTime: 10, "
    "nVoiceStyle: 1, nBackAudio: 0, nBackAudioVolume: 50, nVoiceBufSize: 0\n";

// The caller's texts, one object each so that their addresses are known.
constexpr char kSessionText[] = "session text";
constexpr char kFileText[] = "file text";
constexpr char kPlayText[] = "play text";
constexpr char kDefaultPlayText[] = "default play text";

std::string Ptr(const void *p) {
    char s[32];
    snprintf(s, sizeof s, "%p", p);
    return s;
}

std::string Hex(const void *p) {
    char s[32];
    snprintf(s, sizeof s, "0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return s;
}

VelaConfig DefaultRecord() {
    VelaConfig c;
    memset(&c, 0, sizeof c);
    c.wVersion = 4;
    c.nCodePage = 936;
    strcpy(c.VoiceID, kVoice);
    c.nPitch = c.nVolume = c.nSpeed = 5;
    c.nTryTimes = 10;
    c.nIdleTime = 10;
    c.nVoiceStyle = 1;
    c.nBackAudioVolume = 50;
    c.nBackAudioFlag = 1;
    return c;
}

int32_t DataProc(uint32_t, uint32_t, uint32_t, const void *, uint32_t, const InsertInfo *, int32_t, uintptr_t) {
    return 1;
}

// The log lines one run of the export table must produce, each with the
// library level it is written at.
struct ExpectedLog {
    struct Line {
        int level;
        std::string text;
    };
    std::vector<Line> lines;

    // One traced call: entry, then what the call writes between entry and
    // return (detail text, settings, the operation's own lines), then return.
    void Call(const std::string &name, const char *args, int64_t rc, std::vector<Line> between = {}) {
        lines.push_back({2, name + (args ? " (" + std::string(args) + ")\n" : " ()\n")});
        for (Line &l : between) lines.push_back(std::move(l));
        lines.push_back({2, name + " Return: " + std::to_string(rc) + "\n"});
    }
    void Call(const std::string &name, const std::string &args, int64_t rc, std::vector<Line> between = {}) {
        Call(name, args.c_str(), rc, std::move(between));
    }

    // The messages as the log holds them at a configured level.
    std::string At(int level) const {
        static const char *const kLabel[] = {"", "ERROR:", "INFO:", "DETAIL:"};
        std::string out;
        for (const Line &l : lines)
            if (l.level <= level) out += kLabel[l.level] + l.text;
        return out;
    }
};

// Calls all 42 exports on a library that is not initialised; checks each
// result and records the lines each must leave in the log.
ExpectedLog CallEveryExport(const LibHarness &h, const std::string &cfgPath, const std::string &outFile) {
    ExpectedLog e;
    VelaConfig cfg = DefaultRecord();
    uint32_t u = 0;
    int32_t a = 0, b = 0;
    uint16_t w = 0;
    char id[40] = {};
    VelaVoiceAttribute voice;
    VelaLanguageAttribute lang;
    VelaDomainAttribute domain;
    void *data = nullptr;
    InsertInfo *info = nullptr;

    EXPECT_EQ(VELA_FN(h, Vela_Init)("/no/such/dir"), ERR_CONFIGFILE);
    e.Call("Vela_Init", "/no/such/dir", ERR_CONFIGFILE,
           {{1, "ReadRegister: Open Vela.cfg(" + cfgPath + ") failed: 47\n"}, {1, "Init: Open Vela.cfg failed: 47\n"}});
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NOTINIT);
    e.Call("Vela_End", nullptr, ERR_NOTINIT, {{1, "_Vela_End: RefCount 0,  <= 0, \n"}});
    EXPECT_EQ(VELA_FN(h, Vela_ReConfig)(), ERR_NOTINIT);
    e.Call("Vela_ReConfig", "in", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetCounters)(&u), ERR_NOTINIT);
    e.Call("Vela_GetCounters", "pCounters: " + Hex(&u), ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_LoadBalanceInit)(1, 2), 0);
    EXPECT_EQ(VELA_FN(h, Vela_LoadBalanceEnd)(), 0);

    // Before initialisation no domain is known: the record stops there.
    EXPECT_EQ(VELA_FN(h, Vela_Set)(&cfg), ERR_INVALIDSETTING);
    e.Call("Vela_Set", "pConfig: " + Ptr(&cfg) + " ", ERR_INVALIDSETTING, {{3, kDefaultSettings}});
    EXPECT_EQ(VELA_FN(h, Vela_Get)(&cfg), ERR_NONE);
    e.Call("Vela_Get", "pConfig: " + Ptr(&cfg) + " ", ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_SetParam)(VELA_PARAM_PITCH, 5), ERR_NONE);
    e.Call("Vela_SetParam", "nParam: 2, dwValue: 5", ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_GetParam)(VELA_PARAM_SPEED, &u), ERR_NONE);
    e.Call("Vela_GetParam", "nParam: 4, pdwValue: " + Ptr(&u), ERR_NONE);

    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 0);
    e.Call("Vela_GetVoiceCount", nullptr, 0);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceAttribute)(3, &voice), ERR_NOTINIT);
    e.Call("Vela_GetVoiceAttribute", "nIndex: 3, pAttribute: " + Ptr(&voice) + " ", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceAttributeByID)(kVoice, &voice), ERR_NOTINIT);
    e.Call("Vela_GetVoiceAttributeByID", std::string("pszVoiceID: ") + kVoice + ", pAttribute: " + Ptr(&voice) + " ",
           ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_IsVoiceSupported)(kVoice), 0);
    e.Call("Vela_IsVoiceSupported", std::string("pszVoiceID: ") + kVoice, 0);
    EXPECT_EQ(VELA_FN(h, Vela_FindVoice)(2052, 1, 3, "Anna", 0, id, &w), ERR_NOTINIT);
    e.Call("Vela_FindVoice",
           "nLanguage: 2052, nGender: 1, nAge: 3, szName: Anna, nDomain: 0, pszVoiceID: " + Ptr(id) +
               " , pwMatchFlag: " + Ptr(&w) + " ",
           ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetLangCount)(), 0);
    e.Call("Vela_GetLangCount", nullptr, 0);
    EXPECT_EQ(VELA_FN(h, Vela_GetLangAttribute)(1, &lang), ERR_NOTINIT);
    e.Call("Vela_GetLangAttribute", "nIndex: 1, pAttribute: " + Ptr(&lang) + " ", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetLangAttributeByValue)(2052, &lang), ERR_NOTINIT);
    e.Call("Vela_GetLangAttributeByValue", "nValue: 2052, pAttribute: " + Ptr(&lang) + " ", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetDomainCount)(), 0);
    e.Call("Vela_GetDomainCount", nullptr, 0);
    EXPECT_EQ(VELA_FN(h, Vela_GetDomainAttribute)(2, &domain), ERR_NOTINIT);
    e.Call("Vela_GetDomainAttribute", "nIndex: 2, pAttribute: " + Ptr(&domain) + " ", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetDomainAttributeByValue)(7, &domain), ERR_NOTINIT);
    e.Call("Vela_GetDomainAttributeByValue", "nValue: 7, pAttribute: " + Ptr(&domain) + " ", ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_PreLoad)(kVoice), ERR_NOTINIT);
    e.Call("Vela_PreLoad", std::string("pszVoiceID: ") + kVoice, ERR_NOTINIT);

    EXPECT_EQ(VELA_FN(h, Vela_SessionStart)(kSessionText, &u, 10, nullptr, 0x1000, &a, &b), ERR_NOTINIT);
    e.Call("Vela_SessionStart",
           "pcszText: " + Ptr(kSessionText) + " , pdwSessionID: " + Ptr(&u) + " , nFormat: a, pConfig: (nil) , " +
               "dwFlag: 1000, pnBitsPerSample: " + Ptr(&a) + " , pnSamplesPerSec: " + Ptr(&b) + " ",
           ERR_NOTINIT, {{3, "session text\n"}, {3, std::string("(Use System Default Config)") + kDefaultSettings}});
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetData)(7, 1, &data, &u, 64, &info, &a), ERR_INVALIDSESSION);
    e.Call("Vela_SessionGetData",
           "dwSessionID: 7, nBufIndex: 1, ppVoiceData: " + Ptr(&data) + ", pdwLen: " + Ptr(&u) +
               ", nReserveLen: 64, ppInsertInfo: " + Ptr(&info) + ", pnInsertInfo: " + Ptr(&a),
           ERR_INVALIDSESSION);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(0xab), ERR_INVALIDSESSION);
    e.Call("Vela_SessionStop", "dwSessionID: ab", ERR_INVALIDSESSION);
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetReadBytes)(7, &u), ERR_INVALIDSESSION);
    e.Call("Vela_SessionGetReadBytes", "dwSessionID: 7, pdwBytes: " + Ptr(&u) + " ", ERR_INVALIDSESSION,
           {{1, "SessionGetReadBytes: Invalid Session ID.\n"}});
    // The return line shows whatever the operation answered.
    int32_t rc = VELA_FN(h, Vela_SessionExec)(7, DataProc, 0x42);
    e.Call(
        "Vela_SessionExec",
        "dwSessionID: 7, lpfnDataCallback: " + Ptr(reinterpret_cast<const void *>(&DataProc)) + " , dwUserData: 0x42",
        rc);
    EXPECT_EQ(VELA_FN(h, Vela_PlayToFile)(kFileText, outFile.c_str(), 1, &cfg, 0x2001, nullptr, 0x42), ERR_NOTINIT);
    e.Call("Vela_PlayToFile",
           "pcszText: " + Ptr(kFileText) + " , pcszFileName: " + Ptr(outFile.c_str()) +
               " , nFormat: 1, pConfig: " + Ptr(&cfg) + " , dwFlag: 0x2001, lpfnCallback: (nil) , dwUserData: 42",
           ERR_NOTINIT, {{3, "file text\n"}, {3, kDefaultSettings}});

    // Player calls: the return line shows whatever the operation answered.
    const uint32_t hPlay = VELA_FN(h, Vela_PlayCreate)();
    rc = VELA_FN(h, Vela_PlaySetPlay)(hPlay, 0xFFFFFFFFu, 0, nullptr, 0x42);
    e.Call("Vela_PlaySetPlay", "uDeviceID: 0xffffffff, hwnd: 0x0 , lpfnCallback: (nil) , dwUserData 42", rc);
    rc = VELA_FN(h, Vela_PlayPlay)(hPlay, kPlayText, 0x1000);
    e.Call("Vela_PlayPlay", "pcszText " + Ptr(kPlayText) + " , dwFlag: 0x1000", rc, {{3, "play text\n"}});
    rc = VELA_FN(h, Vela_PlayPause)(hPlay);
    e.Call("Vela_PlayPause", nullptr, rc);
    rc = VELA_FN(h, Vela_PlayResume)(hPlay);
    e.Call("Vela_PlayResume", nullptr, rc);
    rc = VELA_FN(h, Vela_PlayStop)(hPlay);
    e.Call("Vela_PlayStop", nullptr, rc);
    VELA_FN(h, Vela_PlayGetStatus)(hPlay);
    // Destroying needs no initialised library: its stop fails, and the
    // handle Vela_PlayCreate gave (0) is no player.
    VELA_FN(h, Vela_PlayDestroy)(hPlay);
    e.lines.push_back({1, "_Vela_PlayDestroy _Vela_PlayStop failed!\n"});
    e.lines.push_back({1, "_Vela_PlayDestroy Invalid play handle : 0\n"});

    rc = VELA_FN(h, Vela_SetPlay)(0, 0, nullptr, 0);
    e.Call("Vela_SetPlay", "uDeviceID: 0x0, hwnd: 0x0 , lpfnCallback: (nil) , dwUserData 0", rc);
    rc = VELA_FN(h, Vela_Play)(kDefaultPlayText, 0x2000);
    e.Call("Vela_Play", "pcszText " + Ptr(kDefaultPlayText) + " , dwFlag: 0x2000", rc, {{3, "default play text\n"}});
    rc = VELA_FN(h, Vela_Pause)();
    e.Call("Vela_Pause", nullptr, rc);
    rc = VELA_FN(h, Vela_Resume)();
    e.Call("Vela_Resume", nullptr, rc);
    rc = VELA_FN(h, Vela_Stop)();
    e.Call("Vela_Stop", nullptr, rc);
    VELA_FN(h, Vela_GetStatus)();
    return e;
}

TEST(ExportTrace, EveryExportTracesAsItsLevelAllows) {
    for (int level = 0; level <= 3; ++level) {
        SCOPED_TRACE("LogLevel " + std::to_string(level));
        LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=" + std::to_string(level) + "\n");
        ASSERT_TRUE(h.loaded());
        // Without Vela.cfg, Vela_Init fails before it reads a library path
        // and Vela_ReConfig leaves the log settings as they were loaded.
        const std::string cfgPath = std::filesystem::canonical(h.dir()).string() + "/Vela.cfg";
        ASSERT_EQ(std::remove(h.file("Vela.cfg").c_str()), 0);
        ExpectedLog e = CallEveryExport(h, cfgPath, h.file("out.wav"));
        EXPECT_EQ(h.LogMessages(), e.At(level));
    }
}

}  // namespace
