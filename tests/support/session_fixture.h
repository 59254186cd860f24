// Test fixture for engine loading and sessions: a catalogue filled in code
// with voices served by the real test engine plug-ins, the library log
// written to a temporary file, and helpers to pull blocks and to give a
// session a hand-made list of segments.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#include <algorithm>
#include <cstring>
#include <memory>

#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "engine/engine.h"
#include "engine/loaded_engines.h"
#include "log/log_message.h"
#include "runtime/runtime.h"
#include "session/backend.h"
#include "session/remote_stream.h"
#include "session/segment_driver.h"
#include "session/session.h"
#include "test_engine_signal.h"
#include "test_support.h"
#include "text/segment.h"

namespace vela_test {

constexpr const char *kVoiceA = "11111111-2222-3333-4444-5555555555A1";
constexpr const char *kVoiceB = "11111111-2222-3333-4444-5555555555B2";
constexpr const char *kVoiceC = "11111111-2222-3333-4444-5555555555C3";
constexpr const char *kUnknownVoice = "99999999-2222-3333-4444-555555555599";

inline VelaGuid Guid(const char *text) {
    VelaGuid g{};
    EXPECT_TRUE(vela::ParseGuidText(text, &g)) << text;
    return g;
}

// The test engine's query calls, reached through our own handle on the same
// file the library loads (the process then shares one instance).
struct EngineProbe {
    void *handle = nullptr;
    PFN_TestEngine_CallLog callLog = nullptr;
    PFN_TestEngine_ResetLog resetLog = nullptr;
    PFN_TestEngine_OpenSessions openSessions = nullptr;

    explicit EngineProbe(const char *path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr) << dlerror();
        if (!handle) return;
        callLog = reinterpret_cast<PFN_TestEngine_CallLog>(dlsym(handle, "TestEngine_CallLog"));
        resetLog = reinterpret_cast<PFN_TestEngine_ResetLog>(dlsym(handle, "TestEngine_ResetLog"));
        openSessions = reinterpret_cast<PFN_TestEngine_OpenSessions>(dlsym(handle, "TestEngine_OpenSessions"));
    }
    // Kept open for the whole test program.
    static EngineProbe &Main() {
        static EngineProbe *p = new EngineProbe(VELA_TEST_ENGINE);
        return *p;
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> out;
        std::string all = callLog ? callLog() : "";
        size_t pos = 0;
        while (pos < all.size()) {
            size_t end = all.find('\n', pos);
            out.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
        return out;
    }
    // Calls whose line starts with prefix.
    std::vector<std::string> Calls(const std::string &prefix) const {
        std::vector<std::string> out;
        for (const std::string &c : Calls())
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
};

struct Pulled {
    int32_t rc = -1;
    std::vector<uint8_t> audio;  // after the reserve
    std::vector<InsertInfo> info;
    uint8_t *buffer = nullptr;  // start of the buffer handed out
    uint32_t readBytes = 0;
};

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EngineProbe::Main().resetLog();
        logPath_ = dir_.file("vela.log");
        vela::LogInit(&vela::LibraryLog());
        vela::LogSetFileName(&vela::LibraryLog(), logPath_.c_str());
        vela::LogSetLevel(&vela::LibraryLog(), vela::MapLogLevel(3));
        vela::SetConfiguredLog(logPath_.c_str(), 3);
        vela::Runtime &g = vela::G();
        g.config = vela::DefaultConfig();
        g.config.nTagMode = 3;
        snprintf(g.config.VoiceID, sizeof g.config.VoiceID, "%s", kVoiceA);
        vela::InstallBackend(&vela::LocalBackendInstance());
        g.bInitialised = 1;
        vela::Catalogue &cat = vela::TheCatalogue();
        cat.domains.push_back({0, "General", "General"});
        cat.domains.push_back({3, "News", "News"});
        vela::CreateVoiceLock();
    }

    void TearDown() override {
        for (uint32_t id : sessions_) vela::SessionStop(id);
        vela::VoiceEndAll();
        vela::TheCatalogue() = vela::Catalogue();
        vela::G().bInitialised = 0;
        vela::InstallBackend(nullptr);
        vela::DestroyVoiceLock();
        vela::SetConfiguredLog("", 0);
    }

    // An empty catalogue in place of the one filled so far, as a new library
    // start would have it: nothing loaded, no load counts.
    static void NewCatalogue() {
        vela::VoiceEndAll();
        vela::TheCatalogue() = vela::Catalogue();
        vela::DestroyVoiceLock();
        vela::CreateVoiceLock();
    }

    int32_t AddEngine(const char *path, uint32_t ms = 0x00040000, uint32_t ls = 0x00010000) {
        vela::EngineEntry e;
        snprintf(e.szLibPath, sizeof e.szLibPath, "%s", path);
        e.dwVersionMS = ms;
        e.dwVersionLS = ls;
        vela::TheCatalogue().engines.push_back(e);
        return static_cast<int32_t>(vela::TheCatalogue().engines.size() - 1);
    }

    int32_t AddVoice(const char *id, const char *name, int32_t engine, const char *extra = "") {
        auto v = std::make_unique<vela::VoiceEntry>();
        v->guid = Guid(id);
        snprintf(v->szName, sizeof v->szName, "%s", name);
        v->nEngineIndex = static_cast<int16_t>(engine);
        v->dwDomainMask = 1u | (1u << 3);
        snprintf(v->szExtraInfo, sizeof v->szExtraInfo, "%s", extra);
        vela::TheCatalogue().voices.push_back(std::move(v));
        return static_cast<int32_t>(vela::TheCatalogue().voices.size() - 1);
    }

    int32_t LoadRef(int32_t voice) const { return vela::VoiceLoadCount(voice); }

    std::string Log() const { return ReadFile(logPath_); }
    bool LogHas(const std::string &line) const { return Log().find(line) != std::string::npos; }
    size_t LogCount(const std::string &line) const {
        const std::string all = Log();
        size_t n = 0;
        for (size_t p = all.find(line); p != std::string::npos; p = all.find(line, p + 1)) ++n;
        return n;
    }

    VelaConfig Config(const char *voice) const {
        VelaConfig c = vela::G().config;
        snprintf(c.VoiceID, sizeof c.VoiceID, "%s", voice);
        return c;
    }

    // Starts a pull session (remembered for the tear-down) and returns its id.
    uint32_t Start(const char *text, int32_t format = 0, const VelaConfig *config = nullptr, uint32_t flag = 0) {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(vela::SessionStart(text, &id, format, config, flag, &bits, &rate), ERR_NONE);
        if (id) sessions_.push_back(id);
        return id;
    }

    void Stop(uint32_t id) {
        EXPECT_EQ(vela::SessionStop(id), ERR_NONE);
        sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), id), sessions_.end());
    }

    Pulled Pull(uint32_t id, int32_t bufIndex = 0, int32_t reserve = 0) {
        Pulled p;
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        p.rc = vela::SessionGetData(vela::SessionAcquire(id).get(), bufIndex, &data, &len, reserve, &info, &count);
        if (p.rc == ERR_MORETEXT) {
            p.buffer = static_cast<uint8_t *>(data);
            p.audio.assign(p.buffer + reserve, p.buffer + reserve + len);
            p.info.assign(info, info + count);
        }
        vela::SessionGetReadBytes(id, &p.readBytes);
        return p;
    }

    // Pulls until the session reports anything but 16.
    std::vector<Pulled> PullAll(uint32_t id, int32_t reserve = 0) {
        std::vector<Pulled> out;
        for (int guard = 0; guard < 10000; ++guard) {
            out.push_back(Pull(id, guard % 2, reserve));
            if (out.back().rc != ERR_MORETEXT) break;
        }
        return out;
    }

    // One segment per piece, each with its own text buffer, linked in order.
    static TextSegment *BuildList(const std::vector<std::pair<std::string, const char *>> &pieces) {
        TextSegment *first = nullptr, *last = nullptr;
        for (const auto &piece : pieces) {
            VelaConfig c = vela::G().config;
            snprintf(c.VoiceID, sizeof c.VoiceID, "%s", piece.second);
            TextSegment *seg = nullptr;
            EXPECT_EQ(vela::ConvertTextToSegment(piece.first.c_str(), &c, &seg), ERR_NONE);
            while (seg && seg->pNext) seg = seg->pNext;  // plain text gives one segment
            if (!first) first = seg;
            if (last) {
                last->pNext = seg;
                seg->pPrev = last;
            }
            last = seg;
        }
        return first;
    }

    // Cuts seg at byte `at` of its stretch; the second part reads from the
    // same text buffer with another voice.
    static TextSegment *Split(TextSegment *seg, uint32_t at, const char *voice) {
        auto *tail = static_cast<TextSegment *>(calloc(1, sizeof(TextSegment)));
        *tail = *seg;
        tail->pInsertList = nullptr;
        tail->dwTextOffset = seg->dwTextOffset + at;
        tail->dwTextLen = seg->dwTextLen - at;
        tail->VoiceGuid = Guid(voice);
        seg->dwTextLen = at;
        tail->pPrev = seg;
        tail->pNext = seg->pNext;
        if (seg->pNext) seg->pNext->pPrev = tail;
        seg->pNext = tail;
        return tail;
    }

    // Gives the session a new segment list in place of the one it was made with.
    static void ReplaceSegments(uint32_t id, TextSegment *list) {
        vela::SegmentDriver *d = DriverOf(id);
        ASSERT_NE(d, nullptr);
        d->ReplaceSegments(list);
    }

    // The block source of a live session as the local segment driver or the
    // remote stream; null when the session is not live or has the other.
    static vela::SegmentDriver *DriverOf(uint32_t id) {
        const vela::SessionRef s = vela::SessionAcquire(id);
        return s ? dynamic_cast<vela::SegmentDriver *>(s->source.get()) : nullptr;
    }
    static vela::RemoteStream *StreamOf(uint32_t id) {
        const vela::SessionRef s = vela::SessionAcquire(id);
        return s ? dynamic_cast<vela::RemoteStream *>(s->source.get()) : nullptr;
    }

    // The engine's block b of a segment at text offset `offset`, 16-bit PCM.
    static std::vector<uint8_t> EngineBlock(uint32_t offset, uint32_t b, uint32_t samples = TE_DEFAULT_SAMPLES) {
        std::vector<uint8_t> out(samples * 2);
        for (uint32_t i = 0; i < samples; ++i) {
            const int16_t v = TestEngineSample(offset, b, i);
            memcpy(out.data() + 2 * i, &v, 2);
        }
        return out;
    }

    EngineProbe &engine() { return EngineProbe::Main(); }

    TempDir dir_;
    std::string logPath_;
    std::vector<uint32_t> sessions_;
};

}  // namespace vela_test
