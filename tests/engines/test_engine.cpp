// A deterministic engine plug-in for tests: audio and insert information are
// a known function of the segment (test_engine_signal.h), every call is
// recorded, and a voice's ExtraInfo makes chosen calls fail. Built at several
// version notes (TE_MAJOR..TE_REVISION, TE_COMPANY) and once without one
// (TE_NO_NOTE).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>

#include <vela/tts_engine.h>

#include "test_engine_signal.h"

#ifndef TE_COMPANY
// Used when the build passes no company of its own.
#define TE_COMPANY "Vela Test Voices"
#endif
#ifndef TE_NO_NOTE
VELA_ENGINE_VERSION(TE_MAJOR, TE_MINOR, TE_BUILD, TE_REVISION, TE_COMPANY);
#endif

// Gives the test-only functions unmangled names and keeps them visible to a symbol lookup even if
// the module is built with hidden symbols.
#define TE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// What a voice's ExtraInfo asks for. SessionStart copies it into the session, so a later
// SetVoiceInfo does not change a session already open.
struct VoiceOptions {
    uint32_t blockBytes = TE_DEFAULT_BLOCK_BYTES;
    uint32_t samples = TE_DEFAULT_SAMPLES;
    // How many GetData calls return no audio, with ERR_MORETEXT, before the first block comes.
    uint32_t empty = 0;
    bool failInit = false;
    bool failStart = false;
    // The number of the block that fails, counted from 0; -1 means none does.
    long failData = -1;
    bool failStop = false;
    bool overrun = false;
    int32_t loadVoice = 0;
    double pace = 0;  // > 0: blocks come at this multiple of real time
};

// Progress through one segment: block counts the blocks delivered so far, and emptyLeft the empty
// answers still owed.
struct Session {
    VoiceOptions opt;
    uint32_t offset = 0;
    uint32_t len = 0;
    uint32_t block = 0;
    uint32_t emptyLeft = 0;
};

// Shared by all sessions and guarded by lock, which every function that reaches it through S()
// takes first.
struct State {
    std::mutex lock;
    std::string log;
    std::string logCopy;
    std::map<std::string, VoiceOptions> voices;  // by GUID text
    std::map<uintptr_t, Session> sessions;
    // Counts up and is not wound back when a session stops, so an old handle is reported as
    // unknown instead of meeting a newer session.
    uintptr_t nextHandle = 1;
    bool initSeen = false;  // the next SetVoiceInfo starts a fresh voice list
};

// An object, not a leaked allocation: the library unloads the engine at its
// last Vela_End, and the state must go with the module.
State &S() {
    static State s;
    return s;
}

// Makes both the key of the voice map and the text in the call log, so the two agree. The 36
// characters and the terminator fit in the 40 bytes.
std::string GuidText(const VelaGuid &g) {
    char t[40];
    snprintf(t, sizeof t, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0],
             g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return t;
}

// Words are separated by spaces, semicolons or commas, so "block=4;samples=8" sets two options.
// Unknown keys and refused values leave the defaults, as does a null text.
VoiceOptions ParseOptions(const char *extra) {
    VoiceOptions o;
    std::string text = extra ? extra : "";
    for (char &c : text)
        if (c == ';' || c == ',') c = ' ';
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = word.find('=');
        // Without '=' eq is npos and substr keeps the whole word, so a bare flag such as
        // "fail-init" matches. Its value is then 0, which makes a bare "fail-data" fail the first
        // block.
        const std::string key = word.substr(0, eq);
        const long value = eq == std::string::npos ? 0 : strtol(word.c_str() + eq + 1, nullptr, 10);
        // Zero is refused because GetData multiplies the block number by this: the product would
        // stay 0 and a segment with text would never be done.
        if (key == "block" && value > 0) o.blockBytes = static_cast<uint32_t>(value);
        if (key == "samples" && value >= 0) o.samples = static_cast<uint32_t>(value);
        if (key == "empty" && value >= 0) o.empty = static_cast<uint32_t>(value);
        if (key == "fail-init") o.failInit = true;
        if (key == "fail-start") o.failStart = true;
        if (key == "fail-data") o.failData = value;
        if (key == "fail-stop") o.failStop = true;
        if (key == "overrun") o.overrun = true;
        if (key == "loadvoice") o.loadVoice = static_cast<int32_t>(value);
        // Parsed again as a fraction, since strtol would turn "0.5" into 0.
        if (key == "pace" && eq != std::string::npos) o.pace = strtod(word.c_str() + eq + 1, nullptr);
    }
    return o;
}

// The caller must hold the lock.
void Record(State &s, const std::string &line) { s.log += line + "\n"; }

// " kind:value:pos:len:argpos:arglen" per item, values signed (-1: none).
std::string ItemsText(const InsertItem *item) {
    std::string out;
    for (; item; item = item->pNext) {
        // Six numbers of at most 11 characters with six separators need 72 characters, so no item
        // is cut short.
        char one[96];
        snprintf(one, sizeof one, " %u:%d:%u:%u:%d:%u", item->wKind, static_cast<int32_t>(item->dwValue), item->dwPos,
                 item->wLen, static_cast<int32_t>(item->dwArgPos), item->dwArgLen);
        out += one;
    }
    return out;
}

}  // namespace

int32_t TTSENGINE_SetVoiceInfo(VelaGuid guidVoice, const char *pszExtraInfo) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Init closes a list of voices, and the first SetVoiceInfo after it begins a new one. Without
    // this, a voice with fail-init from an earlier start would make later starts fail too.
    if (s.initSeen) {
        s.voices.clear();
        s.initSeen = false;
    }
    const std::string id = GuidText(guidVoice);
    s.voices[id] = ParseOptions(pszExtraInfo);
    Record(s, "SetVoiceInfo " + id + " " + (pszExtraInfo ? pszExtraInfo : ""));
    return 0;
}

int32_t TTSENGINE_SetDomainInfo(int32_t nDomain, const char *pszEnglishName) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    Record(s, "SetDomainInfo " + std::to_string(nDomain) + " " + (pszEnglishName ? pszEnglishName : ""));
    return 0;
}

#ifdef TE_NEEDS_LIBRARY
// From libvela_test_needed.so, which this build of the engine needs.
extern "C" int TestNeeded_Answer();
#endif

int32_t TTSENGINE_Init(const char *pszEngineDir, uint32_t dwVersion) {
#ifdef TE_NEEDS_LIBRARY
    // Returns before anything is recorded, so this failure leaves no Init line in the log.
    if (TestNeeded_Answer() != 42) return TE_FAIL_CODE;
#endif
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    char version[16];
    snprintf(version, sizeof version, "%08X", dwVersion);
    Record(s, std::string("Init ") + (pszEngineDir ? pszEngineDir : "") + " " + version);
    // Set even when Init is about to fail, so that a second try is given a fresh list.
    s.initSeen = true;
    // One voice with fail-init is enough to fail the whole engine.
    for (const auto &v : s.voices)
        if (v.second.failInit) return TE_FAIL_CODE;
    return 0;
}

int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string id = GuidText(guidVoice);
    Record(s, "LoadVoice " + id);
    auto it = s.voices.find(id);
    // A voice that was not announced loads with result 0.
    return it == s.voices.end() ? 0 : it->second.loadVoice;
}

// Reads just the segment it is given, not those chained after it. The call is recorded before
// fail-start is looked at, so a refused start shows in the log but opens no session and leaves
// *phSession unwritten.
int32_t TTSENGINE_SessionStart(TextSegment *pSegment, uintptr_t *phSession) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    const std::string id = GuidText(pSegment->VoiceGuid);
    Record(s, "SessionStart " + id + " " + std::to_string(pSegment->dwTextOffset) + " " +
                  std::to_string(pSegment->dwTextLen));
    if (pSegment->pInsertList) Record(s, "Items" + ItemsText(pSegment->pInsertList));
    Session session;
    auto it = s.voices.find(id);
    if (it != s.voices.end()) session.opt = it->second;
    if (session.opt.failStart) return TE_FAIL_CODE;
    session.offset = pSegment->dwTextOffset;
    session.len = pSegment->dwTextLen;
    session.emptyLeft = session.opt.empty;
    const uintptr_t h = s.nextHandle++;
    s.sessions[h] = session;
    *phSession = h;
    return 0;
}

// Each call delivers one block and answers ERR_MORETEXT; the call after the last block returns 0
// with no audio. With block=4 and 10 bytes of text the positions are 4, 8 and 10, and the fourth
// call ends the segment.
int32_t TTSENGINE_SessionGetData(uintptr_t hSession, void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen,
                                 uint32_t *pdwTextPos, InsertInfo *pInfo, int32_t *pnInfo) {
    State &s = S();
    // A unique_lock, because the paced path below has to let go before it sleeps.
    std::unique_lock<std::mutex> g(s.lock);
    auto it = s.sessions.find(hSession);
    if (it == s.sessions.end()) {
        Record(s, "GetData unknown-session");
        *pdwLen = 0;
        *pnInfo = 0;
        return TE_FAIL_CODE;
    }
    Session &se = it->second;
    Record(s, "GetData " + std::to_string(se.offset) + " " + std::to_string(se.block));
    // The same variables carry the limits in and the results out, so the limits are saved before
    // both are zeroed.
    const uint32_t size = *pdwLen;
    const int32_t capacity = *pnInfo;
    *pdwLen = 0;
    *pnInfo = 0;
    if (se.block * se.opt.blockBytes >= se.len) return 0;  // segment done
    if (se.emptyLeft > 0) {
        --se.emptyLeft;
        return ERR_MORETEXT;
    }
    // The block number does not advance, so asking again fails again.
    if (se.opt.failData >= 0 && se.block == static_cast<uint32_t>(se.opt.failData)) return TE_FAIL_CODE;

    // Counted in 16-bit samples after the reserved bytes: 1024 bytes with 24 reserved leave room
    // for 500. The comparison keeps the unsigned subtraction from wrapping when the reserve fills
    // the buffer.
    const uint32_t room = size > nReserveLen ? (size - nReserveLen) / 2 : 0;
    const uint32_t samples = se.opt.samples < room ? se.opt.samples : room;
    int16_t *out = reinterpret_cast<int16_t *>(static_cast<char *>(pBuf) + nReserveLen);
    for (uint32_t i = 0; i < samples; ++i) {
        const int16_t v = TestEngineSample(se.offset, se.block, i);
        // Copied bytewise, since an odd reserve would leave the target misaligned for int16_t.
        memcpy(out + i, &v, sizeof v);
    }
    uint32_t pos = (se.block + 1) * se.opt.blockBytes;
    if (pos > se.len) pos = se.len;
    *pdwTextPos = pos;
    *pdwLen = samples * 2;
    if (capacity > 0) {
        pInfo[0].nInfoType = se.block % 2;
        pInfo[0].dwInfoValue = pos;
        // Uses the configured sample count, not the one cut to the buffer, so the offset does not
        // depend on the caller's buffer size.
        pInfo[0].dwInfoOffset = TestEngineInfoOffset(se.block, se.opt.samples);
        *pnInfo = 1;
    }
    // Only the reported numbers exceed what was offered: 1024 bytes and 4 items come back as 1124
    // and 9, while the writes above kept to the limits.
    if (se.opt.overrun) {
        *pdwLen = size + 100;
        *pnInfo = capacity + 5;
    }
    ++se.block;
    if (se.opt.pace > 0) {
        // A slow engine: the block's audio lasts samples / 16000 s.
        const double seconds = samples / 16000.0 / se.opt.pace;
        // Other sessions can go on during the sleep, and one of them may stop this session, so se
        // must not be touched from here on. At pace 2, 1600 samples take 0.05 s.
        g.unlock();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    return ERR_MORETEXT;
}

int32_t TTSENGINE_SessionStop(uintptr_t hSession) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.sessions.find(hSession);
    if (it == s.sessions.end()) {
        Record(s, "SessionStop unknown-session");
        return TE_FAIL_CODE;
    }
    // Names the session by its text offset and not its handle, which would depend on how many
    // sessions came before.
    Record(s, "SessionStop " + std::to_string(it->second.offset));
    // A refused stop keeps the session, so it can be stopped again and still counts as open.
    if (it->second.opt.failStop) return TE_FAIL_CODE;
    s.sessions.erase(it);
    return 0;
}

#ifndef TE_NO_END
// Leaves the state alone, so the log can still be read afterwards. The build with TE_NO_END lacks
// this entry point.
int32_t TTSENGINE_End(void) { return 0; }
#endif

TE_EXPORT const char *TestEngine_CallLog(void) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // The caller reads the text after the lock is released, when s.log may grow and move. The copy
    // stays put until the next call of this function.
    s.logCopy = s.log;
    return s.logCopy.c_str();
}

TE_EXPORT void TestEngine_ResetLog(void) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Clears the text alone; voices, open sessions and the handle counter carry on.
    s.log.clear();
}

TE_EXPORT int32_t TestEngine_OpenSessions(void) {
    State &s = S();
    std::lock_guard<std::mutex> g(s.lock);
    // Includes sessions left by earlier tests or by a refused stop, so compare it with a count
    // taken beforehand.
    return static_cast<int32_t>(s.sessions.size());
}
