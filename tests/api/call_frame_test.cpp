// The exported calls through a freshly loaded library copy: load-time log
// set-up, trace levels, probe markers and their result codes, the caller's
// text in the log, Vela_ReConfig, and the exact export list.
#include <gtest/gtest.h>

#include <vela/vela.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "lib_harness.h"

using vela_test::LibHarness;
using vela_test::VelaCfgHeader;

namespace {

// A Vela.cfg naming the harness directory's vela.log.
std::string CfgWithLevel(int level) {
    // The level is the only part that varies, so tests that use this differ only in how much gets
    // logged. The size and count lines stay fixed.
    return VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=" + std::to_string(level) +
           "\nLogFileSize=1\nLogFileCount=1\n";
}

// Counts matches that do not overlap: the search resumes just past each hit, so "aa" in "aaaa"
// gives 2. The needle must not be empty, since the search would then resume at the same position
// and never end.
size_t Count(const std::string &hay, const std::string &needle) {
    size_t n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + needle.size())) ++n;
    return n;
}

// True when an entry line of the call shows the text.
bool EntryLineHas(const std::string &log, const std::string &call, const std::string &text) {
    std::istringstream lines(log);
    std::string line;
    // The " (" belongs to the match: it tells an entry line from the "Return:" line of the same
    // call, and keeps Vela_Play from matching Vela_PlayPlay.
    const std::string head = "INFO:" + call + " (";
    while (std::getline(lines, line)) {
        // The head must start the line, while the text may stand anywhere in it. A call that
        // appears several times passes when one of its entry lines has the text.
        if (line.compare(0, head.size(), head) == 0 && line.find(text) != std::string::npos) return true;
    }
    return false;
}

// An address that is certainly not mapped.
const void *UnmappedAddress() {
    // The static initialiser runs once: it maps a page, releases it and keeps the address, so
    // later calls return the same pointer without mapping again.
    static const void *addr = [] {
        size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void *m = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        munmap(m, page);
        return static_cast<const void *>(m);
    }();
    return addr;
}

VelaConfig ConfigWithCodePage(uint16_t codePage) {
    VelaConfig c;
    // The whole record is cleared first, so each field not set below is zero rather than leftover
    // stack bytes. Clearing later would wipe the version, code page and voice.
    memset(&c, 0, sizeof c);
    c.wVersion = 4;
    c.nCodePage = codePage;
    strcpy(c.VoiceID, "93A47B28-FE41-4E99-9458-7A781484A467");
    return c;
}

TEST(LibraryLoad, WithoutVelaCfgLogsErrorsToModuleDirectory) {
    LibHarness h;
    // A failed load ends the test here, before a function is looked up in the library.
    ASSERT_TRUE(h.loaded());
    // The null path is not refused as a bad pointer: the expected result is the configuration
    // error, not ERR_INVALIDPARAM.
    EXPECT_EQ(VELA_FN(h, Vela_Init)(nullptr), ERR_CONFIGFILE);
    std::string log = h.LogMessages();
    EXPECT_NE(log.find("ERROR:Init: Open Vela.cfg failed: 47\n"), std::string::npos) << log;
    // Level 1: no call trace.
    EXPECT_EQ(log.find("Vela_Init ("), std::string::npos) << log;
    EXPECT_EQ(log.find("INFO:"), std::string::npos) << log;
}

TEST(LibraryLoad, LogLevelsGateTraceTextAndSettings) {
    // Each row gives a level and the exact number of lines expected from one call. Level 2 adds
    // the entry and return lines, level 3 also the caller's text and the settings. Levels 0 and 1
    // log none of the four.
    struct Case {
        int level;
        size_t entries, returns, texts, settings;
    } cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {2, 1, 1, 0, 0},
        {3, 1, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("LogLevel " + std::to_string(c.level));
        // The library is loaded anew for each level, because the level comes from the Vela.cfg
        // present at load and the counts must cover one call only.
        LibHarness h(CfgWithLevel(c.level));
        uint32_t sid = 0;
        int32_t bps = 0, sps = 0;
        // Vela_Init was not called, so the session cannot start. The call is still traced in full,
        // which lets the test check logging without voice data. ERR_NOTINIT is the 2 in the return
        // line below.
        EXPECT_EQ(VELA_FN(h, Vela_SessionStart)("hello text", &sid, 0, nullptr, 0, &bps, &sps), ERR_NOTINIT);
        std::string log = h.LogMessages();
        EXPECT_EQ(Count(log, "INFO:Vela_SessionStart (pcszText: "), c.entries) << log;
        EXPECT_EQ(Count(log, "INFO:Vela_SessionStart Return: 2\n"), c.returns) << log;
        EXPECT_EQ(Count(log, "DETAIL:hello text\n"), c.texts) << log;
        // The null pConfig makes the library log its default settings, marked as such. A record
        // passed by the caller is logged without that marker, see CallerTextInEachCodePage.
        EXPECT_EQ(Count(log, "DETAIL:(Use System Default Config) wVersion: 0x4, nCodePage: 936, VoiceID: "), c.settings)
            << log;
        if (c.level == 3) {
            // Entry, text, settings, return, in this order.
            std::regex order(
                R"(INFO:Vela_SessionStart \(pcszText: 0x[0-9a-f]+ , pdwSessionID: 0x[0-9a-f]+ , nFormat: 0, pConfig: \(nil\) , dwFlag: 0, pnBitsPerSample: 0x[0-9a-f]+ , pnSamplesPerSec: 0x[0-9a-f]+ \)
DETAIL:hello text
DETAIL:\(Use System Default Config\) wVersion: 0x4, nCodePage: 936, VoiceID: 93A47B28-FE41-4E99-9458-7A781484A467, nDomain: 0, nPitch: 5, nVolume: 5, nSpeed: 5, nPuncMode: 0, nDigitMode: 0, nEngMode: 0, nTagMode: 0,nTryTimes: 10, nIdleTime: 10, nVoiceStyle: 1, nBackAudio: 0, nBackAudioVolume: 50, nVoiceBufSize: 0
INFO:Vela_SessionStart Return: 2
)");
            // A search rather than a full match, so other lines may come before or after the
            // block. Within it the line breaks of the raw string are part of the pattern, so the
            // four lines must follow each other directly. Addresses are matched as hex digits
            // because they change from run to run.
            EXPECT_TRUE(std::regex_search(log, order)) << log;
        }
    }
}

TEST(CallFrame, NullSettingsRecord) {
    LibHarness h(CfgWithLevel(2));
    EXPECT_EQ(VELA_FN(h, Vela_Set)(nullptr), ERR_INVALIDPARAM);
    // Both lines are one search string, so nothing may be logged between them. Level 2 keeps the
    // settings line out.
    EXPECT_NE(h.LogMessages().find("INFO:Vela_Set (pConfig: (nil) <Invalid Config Ptr>)\nINFO:Vela_Set Return: 27\n"),
              std::string::npos)
        << h.LogMessages();
}

TEST(CallFrame, FailedProbesReturnInvalidParamWithMarker) {
    LibHarness h(CfgWithLevel(2));
    const void *bad = UnmappedAddress();
    // The same unmapped address under two types, one for the settings parameters and one for the
    // strings.
    auto *badConfig = static_cast<VelaConfig *>(const_cast<void *>(bad));
    auto *badText = static_cast<const char *>(bad);
    VelaVoiceAttribute voice;
    VelaLanguageAttribute lang;
    VelaDomainAttribute domain;
    uint32_t u = 0;
    int32_t i = 0;
    // The calls run while the table is being filled, in row order, so all of them are in the log
    // before it is read. The rows with &lang and &domain pass the address of a stack object as a
    // callback: it is readable memory but not code, and must still be refused.
    struct Case {
        const char *name;
        int32_t rc;
        const char *marker;
    } cases[] = {
        {"Vela_Get", VELA_FN(h, Vela_Get)(badConfig), "<Invalid Config Ptr>"},
        {"Vela_Set", VELA_FN(h, Vela_Set)(badConfig), "<Invalid Config Ptr>"},
        {"Vela_Init", VELA_FN(h, Vela_Init)(badText), "<Invalid LibPath>"},
        {"Vela_GetVoiceAttribute", VELA_FN(h, Vela_GetVoiceAttribute)(0, nullptr), "<Invalid Ptr>"},
        {"Vela_GetVoiceAttributeByID", VELA_FN(h, Vela_GetVoiceAttributeByID)(badText, &voice), "<invalid>"},
        {"Vela_GetLangAttribute", VELA_FN(h, Vela_GetLangAttribute)(0, nullptr), "<Invalid Attr Ptr>"},
        {"Vela_GetDomainAttributeByValue", VELA_FN(h, Vela_GetDomainAttributeByValue)(0, nullptr),
         "<Invalid Domain Ptr>"},
        {"Vela_PreLoad", VELA_FN(h, Vela_PreLoad)(badText), "<Invalid>"},
        {"Vela_FindVoice", VELA_FN(h, Vela_FindVoice)(-1, -1, -1, nullptr, -1, const_cast<char *>(badText), nullptr),
         "<Invalid>"},
        {"Vela_SessionStart", VELA_FN(h, Vela_SessionStart)("x", nullptr, 0, nullptr, 0, &i, &i),
         "<Invalid Sesssion Ptr>"},
        {"Vela_SessionStart", VELA_FN(h, Vela_SessionStart)(badText, &u, 0, nullptr, 0, &i, &i), "<Invalid Text Ptr>"},
        {"Vela_SessionStart", VELA_FN(h, Vela_SessionStart)("x", &u, 0, badConfig, 0, nullptr, &i),
         "<Invalid bps Ptr>"},
        {"Vela_SessionGetReadBytes", VELA_FN(h, Vela_SessionGetReadBytes)(1, nullptr), "<Invalid Ptr>"},
        {"Vela_SessionExec", VELA_FN(h, Vela_SessionExec)(1, reinterpret_cast<VelaDataProc>(&lang), 0),
         "Invalid Func Ptr"},
        {"Vela_PlayToFile", VELA_FN(h, Vela_PlayToFile)("x", nullptr, 0, nullptr, 0, nullptr, 0),
         "<Invalid String Ptr>"},
        {"Vela_PlayPlay", VELA_FN(h, Vela_PlayPlay)(1, badText, 0), "<Invalid String Ptr>"},
        {"Vela_Play", VELA_FN(h, Vela_Play)(nullptr, 0), "<Invalid String Ptr>"},
        {"Vela_SetPlay", VELA_FN(h, Vela_SetPlay)(0, 0, reinterpret_cast<VelaNotifyProc>(&domain), 0),
         "<Invalid Func Ptr>"},
    };
    // Read once, after the last call, so every row is checked against the same text.
    std::string log = h.LogMessages();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rc, ERR_INVALIDPARAM);
        // Three rows share the name Vela_SessionStart. Each looks for its own marker, so the entry
        // line of one cannot satisfy another.
        EXPECT_TRUE(EntryLineHas(log, c.name, c.marker)) << log;
        // 27 is ERR_INVALIDPARAM as logged. A refused call still writes its return line, unlike
        // Vela_IsVoiceSupported in SpecialResults.
        EXPECT_NE(log.find(std::string("INFO:") + c.name + " Return: 27\n"), std::string::npos);
    }
    // The session start with a bad settings record and a bad bps pointer
    // shows both markers.
    EXPECT_NE(log.find("<Invalid Config Ptr>, dwFlag: 0, pnBitsPerSample: (nil) <Invalid bps Ptr>"), std::string::npos);
}

TEST(CallFrame, SpecialResults) {
    LibHarness h(CfgWithLevel(2));
    const char *bad = static_cast<const char *>(UnmappedAddress());
    VelaVoiceAttribute voice;
    // An unreadable ID is not supported: 0 and no return line.
    EXPECT_EQ(VELA_FN(h, Vela_IsVoiceSupported)(bad), 0);
    EXPECT_NE(h.LogMessages().find("INFO:Vela_IsVoiceSupported (pszVoiceID: <Invalid>)\n"), std::string::npos);
    EXPECT_EQ(h.LogMessages().find("Vela_IsVoiceSupported Return"), std::string::npos);
    // A negative index is refused before the catalogue is asked.
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceAttribute)(-1, &voice), ERR_INVALIDPARAM);
    // The same call with index 0 passes the argument checks and gets as far as the missing
    // initialisation, so the -1 above was refused for its value alone.
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceAttribute)(0, &voice), ERR_NOTINIT);
    // A non-window handle gives 4 even when the callback is bad too.
    auto badFn = reinterpret_cast<VelaNotifyProc>(const_cast<char *>(bad));
    EXPECT_EQ(VELA_FN(h, Vela_PlaySetPlay)(1, 0, 12345, badFn, 0), ERR_INVALIDHWND);
    EXPECT_EQ(VELA_FN(h, Vela_SetPlay)(0, 12345, badFn, 0), ERR_INVALIDHWND);
    // 12345 is logged as 0x3039. The entry line marks both bad arguments although the result
    // reports only the window handle, so both probes must run before the call returns.
    EXPECT_NE(h.LogMessages().find("hwnd: 0x3039 <Invalid Hwnd>, lpfnCallback: " +
                                   [&] {
                                       // The address is formatted with %p to get the same spelling
                                       // as the pointer in the log line.
                                       char p[32];
                                       snprintf(p, sizeof p, "%p", static_cast<const void *>(bad));
                                       return std::string(p);
                                   }() +
                                   " <Invalid Func Ptr>, dwUserData 0)\n"),
              std::string::npos)
        << h.LogMessages();
    // Kept for old callers: 0 whatever the state, and not traced.
    EXPECT_EQ(VELA_FN(h, Vela_LoadBalanceInit)(7, 9), 0);
    EXPECT_EQ(VELA_FN(h, Vela_LoadBalanceEnd)(), 0);
    EXPECT_EQ(h.LogMessages().find("LoadBalance"), std::string::npos);
}

TEST(CallFrame, CallerTextInEachCodePage) {
    LibHarness h(CfgWithLevel(3));
    auto start = VELA_FN(h, Vela_SessionStart);
    uint32_t sid = 0;
    int32_t bps = 0, sps = 0;

    VelaConfig be = ConfigWithCodePage(VELA_CP_UTF16BE);
    // Each character is a zero byte followed by its ASCII byte. The last two written zeros form
    // the terminating unit, which the literal's own single zero byte could not do.
    const char beText[] = "\0s\0e\0c\0r\0e\0t\0\0";
    EXPECT_EQ(start(beText, &sid, 0, &be, 0, &bps, &sps), ERR_NOTINIT);

    VelaConfig le = ConfigWithCodePage(VELA_CP_UTF16LE);
    const char leText[] = "h\0\xE9\0l\0l\0o\0\0";  // "héllo"
    // Low byte first: E9 00 is the é. Both calls pass their text probe and fail only because the
    // library is not initialised.
    EXPECT_EQ(start(leText, &sid, 0, &le, 0, &bps, &sps), ERR_NOTINIT);

    std::string log = h.LogMessages();
    EXPECT_EQ(Count(log, "DETAIL:<IFD>Can't Log Unicode_BE text!\n"), 1u) << log;
    // Big-endian text is replaced by a notice, so it may appear neither as plain letters nor, in
    // the next check, as raw UTF-16 bytes.
    EXPECT_EQ(log.find("secret"), std::string::npos);
    // The length 3 is needed: without it the search string would end at its zero byte and look for
    // "s" alone.
    EXPECT_EQ(log.find("s\0e", 0, 3), std::string::npos);
    // Little-endian text is converted before logging: the unit 0x00E9 becomes the UTF-8 bytes C3
    // A9.
    EXPECT_NE(log.find("DETAIL:h\xC3\xA9llo\n"), std::string::npos) << log;
    // A caller's record is not the global one: no default marker, its own page.
    EXPECT_NE(log.find("DETAIL: wVersion: 0x4, nCodePage: 1201, "), std::string::npos) << log;
}

TEST(CallFrame, ReConfigRereadsLogSettingsBeforeInit) {
    LibHarness h(CfgWithLevel(1));
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 0);
    // Level 1 leaves the call out, which gives the baseline for the same call after the level is
    // raised.
    EXPECT_EQ(h.LogMessages().find("Vela_GetVoiceCount"), std::string::npos);

    h.WriteCfg(CfgWithLevel(2));
    // The result is ERR_NOTINIT, yet the new log settings must take effect: the checks below
    // depend on level 2 being in force.
    EXPECT_EQ(VELA_FN(h, Vela_ReConfig)(), ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 0);
    std::string log = h.LogMessages();
    // Only the return line is looked for, because the call began while level 1 still applied.
    EXPECT_NE(log.find("INFO:Vela_ReConfig Return: 2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO:Vela_GetVoiceCount ()\nINFO:Vela_GetVoiceCount Return: 0\n"), std::string::npos) << log;

    // A Vela.cfg without LogFileName switches tracing off.
    h.WriteCfg(VelaCfgHeader() + "LogLevel=1\n");
    EXPECT_EQ(VELA_FN(h, Vela_ReConfig)(), ERR_NOTINIT);
    // The snapshot is taken after the reconfiguration, so whatever that call itself wrote is
    // already in it.
    std::string before = h.Log();
    EXPECT_EQ(before.find("Vela_ReConfig Return: 2\n", before.find("Vela_ReConfig (in)")), std::string::npos);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 0);
    // Comparing the whole log shows that the voice count call added nothing at all, not merely no
    // line with its name.
    EXPECT_EQ(h.Log(), before);
}

TEST(LibraryLoad, NamedLogFileAndFallback) {
    // Declared before the harnesses, so it is destroyed after them and the directory outlives the
    // libraries that log into it.
    vela_test::TempDir other;
    std::string named = other.file("named.log");
    LibHarness h(VelaCfgHeader() + "LogFileName=" + named + "\nLogLevel=2\n");
    // Checked before the first call: the log file is created while the library loads.
    EXPECT_TRUE(vela_test::FileExists(named));
    VELA_FN(h, Vela_End)();
    EXPECT_NE(vela_test::ReadFile(named).find("Vela_End ()"), std::string::npos);
    // With a usable LogFileName the log goes there alone, and no vela.log appears in the harness
    // directory.
    EXPECT_FALSE(vela_test::FileExists(h.file("vela.log")));

    // The parent directories do not exist, so this log file cannot be opened. The entry line is
    // then expected in the log that the harness reads by itself.
    LibHarness bad(VelaCfgHeader() + "LogFileName=" + other.file("no/such/dir/x.log") + "\nLogLevel=2\n");
    VELA_FN(bad, Vela_End)();
    EXPECT_NE(bad.LogMessages().find("INFO:Vela_End ()\n"), std::string::npos);
}

TEST(Exports, ExactlyTheVelaCalls) {
    LibHarness h;
    std::string cmd = "nm -D --defined-only " + h.libraryPath();
    // The unique_ptr closes the pipe with pclose on every way out, including a failed assertion.
    std::unique_ptr<FILE, int (*)(FILE *)> p(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(p);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, p.get())) {
        std::istringstream ss(line);
        std::string addr, type, name;
        // A defined symbol is listed as address, type and name. A line with fewer than three
        // fields is skipped.
        if (ss >> addr >> type >> name) names.insert(name);
    }
    const std::set<std::string> expect = {
        "Vela_Init",
        "Vela_End",
        "Vela_ReConfig",
        "Vela_GetCounters",
        "Vela_LoadBalanceInit",
        "Vela_LoadBalanceEnd",
        "Vela_Set",
        "Vela_Get",
        "Vela_SetParam",
        "Vela_GetParam",
        "Vela_GetVoiceCount",
        "Vela_GetVoiceAttribute",
        "Vela_GetVoiceAttributeByID",
        "Vela_IsVoiceSupported",
        "Vela_FindVoice",
        "Vela_GetLangCount",
        "Vela_GetLangAttribute",
        "Vela_GetLangAttributeByValue",
        "Vela_GetDomainCount",
        "Vela_GetDomainAttribute",
        "Vela_GetDomainAttributeByValue",
        "Vela_PreLoad",
        "Vela_SessionStart",
        "Vela_SessionGetData",
        "Vela_SessionStop",
        "Vela_SessionGetReadBytes",
        "Vela_SessionExec",
        "Vela_PlayToFile",
        "Vela_PlayCreate",
        "Vela_PlayDestroy",
        "Vela_PlaySetPlay",
        "Vela_PlayPlay",
        "Vela_PlayStop",
        "Vela_PlayPause",
        "Vela_PlayResume",
        "Vela_PlayGetStatus",
        "Vela_SetPlay",
        "Vela_Play",
        "Vela_Stop",
        "Vela_Pause",
        "Vela_Resume",
        "Vela_GetStatus",
        // The window and message helpers.
        "Vela_CreateWindow",
        "Vela_DestroyWindow",
        "Vela_GetMessage",
        "Vela_DispatchMessage",
        "Vela_PumpMessages",
        "Vela_GetMessageFd",
    };
    // Guards the list itself: a name entered twice would collapse in the set and leave fewer than
    // 48. Adding or removing an export means changing both the list and this number.
    ASSERT_EQ(expect.size(), 48u);
    // Set equality works both ways, so a missing call fails the test and so does an extra exported
    // symbol.
    EXPECT_EQ(names, expect);
}

}  // namespace

// A UTF-16 text is measured by its zero 16-bit unit: one that ends in a lone
// zero byte right before unreadable memory fails its probe instead of
// making the library read past it. The same bytes as a text file name (byte
// string) pass.
TEST(CallFrame, Utf16TextMustEndInAZeroUnitInReadableMemory) {
    LibHarness h(CfgWithLevel(2));
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Two adjacent pages: the first holds the text, the second becomes the guard page. The mapping
    // starts on a page boundary, which mprotect needs for the second half.
    void *m = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char *>(m) + page, page, PROT_NONE), 0);
    // The last two bytes before the guard page, offsets 4094 and 4095 with a 4096-byte page. A
    // reader looking for another 16-bit unit would start exactly on the guard page.
    char *text = static_cast<char *>(m) + page - 2;
    text[0] = 'A';
    text[1] = '\0';  // a byte terminator, but no whole zero unit before the guard page
    uint32_t sid = 0;
    int32_t bps = 0, sps = 0;
    // The two bytes 41 00 read as 0x0041 in little-endian and 0x4100 in big-endian order. Neither
    // is a zero unit, so the text has no end in either code page.
    for (uint16_t cp : {uint16_t(1200), uint16_t(1201)}) {
        VelaConfig cfg = ConfigWithCodePage(cp);
        EXPECT_EQ(VELA_FN(h, Vela_SessionStart)(text, &sid, 0, &cfg, 0, &bps, &sps), ERR_INVALIDPARAM) << cp;
        EXPECT_TRUE(EntryLineHas(h.LogMessages(), "Vela_SessionStart", "<Invalid Text Ptr>"));
        // As a file name the text is a byte string: the probe passes and the
        // library answers that it is not initialised.
        EXPECT_EQ(VELA_FN(h, Vela_SessionStart)(text, &sid, 0, &cfg, PLAYCONTENT_TEXTFILE, &bps, &sps), ERR_NOTINIT)
            << cp;
    }
    // In code page 936 a single zero byte ends the text, so the same two bytes are a complete "A"
    // and the call gets as far as ERR_NOTINIT.
    VelaConfig cp936 = ConfigWithCodePage(936);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStart)(text, &sid, 0, &cp936, 0, &bps, &sps), ERR_NOTINIT);
    // Releases both pages, and only after the last call that is given the text pointer.
    munmap(m, 2 * page);
}
