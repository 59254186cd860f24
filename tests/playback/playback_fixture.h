// Fixture for player tests: a private library copy with its own Vela.cfg
// (AudioDevice chosen per test), a catalogue of test-engine voices whose
// blocks last 10 ms, 100 ms, 750 ms or nothing, a thread-safe record of the
// notifications a player sends, and the reference audio of a pull session.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <vela/vela.h>

#include "lib_harness.h"
#include "test_engine_signal.h"

namespace vela_test {

// Gives player tests a library of their own, voices to speak with and a record of what comes back.
// SetUp writes the catalogue and the configuration, starts the library on that directory and picks
// the short voice. A test then makes a player, hands it the address of a Notes object as the user
// value, plays, and waits on that object. Notifications can arrive on a playback thread, so the
// record is shared under a lock. TearDown destroys the players NewPlayer remembered before it ends
// the library.
constexpr const char *kShortVoice = "11111111-2222-3333-4444-5555555555A1";   // 160 samples a block
constexpr const char *kLongVoice = "11111111-2222-3333-4444-5555555555B2";    // 1600 samples
constexpr const char *kSilentVoice = "11111111-2222-3333-4444-5555555555C3";  // no audio at all
// At 16000 samples a second, 12000 samples are 750 ms and 160 are 10 ms.
constexpr const char *kSlowVoice = "11111111-2222-3333-4444-5555555555D4";    // 12000 samples

struct Note {
    uint32_t code;
    uint32_t param;
    bool operator==(const Note &o) const { return code == o.code && param == o.param; }
};
// GoogleTest prints a Note through this when a comparison fails: code 5 with parameter 8 reads
// 5:8.
inline std::ostream &operator<<(std::ostream &os, const Note &n) { return os << n.code << ":" << n.param; }

// Notifications as a callback or a window procedure receives them.
class Notes {
public:
    // Decides a callback's answer; the default goes on.
    std::function<int32_t(const Note &)> answer;

    // The user value must be the address of a Notes that outlasts the player's reporting. What Add
    // returns goes back to the library as the callback's answer; a 0 for NOTIFY_SENTBEGIN aborts
    // the playback.
    static int32_t Callback(uint32_t code, uint32_t param, uintptr_t user) {
        return reinterpret_cast<Notes *>(user)->Add(Note{code, param});
    }
    // Stores the note before asking for the answer, so a waiting test sees it while the answer is
    // still being worked out. The answer runs outside the lock: it may sleep or call Count without
    // blocking the test thread or itself.
    int32_t Add(const Note &n) {
        std::function<int32_t(const Note &)> a;
        {
            std::lock_guard<std::mutex> g(lock_);
            notes_.push_back(n);
            a = answer;
        }
        cv_.notify_all();
        return a ? a(n) : 1;
    }
    // Returns a copy, which later notifications cannot change; back() on it needs at least one
    // note.
    std::vector<Note> All() {
        std::lock_guard<std::mutex> g(lock_);
        return notes_;
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock_);
        return notes_.size();
    }
    size_t CountOf(uint32_t code) {
        std::lock_guard<std::mutex> g(lock_);
        size_t n = 0;
        for (const Note &x : notes_) n += x.code == code;
        return n;
    }
    // Waits (generously) until a note matching the test arrived.
    bool WaitFor(const std::function<bool(const Note &)> &match,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
        std::unique_lock<std::mutex> g(lock_);
        // The condition is checked before the first wait, so notes already stored count and a
        // limit of zero just looks once. The match runs with the lock held and must not call this
        // object's locking methods.
        return cv_.wait_for(g, limit, [&] {
            for (const Note &n : notes_)
                if (match(n)) return true;
            return false;
        });
    }
    // A note from an earlier playback matches too, so waiting for a second playback needs a fresh
    // Notes.
    bool WaitForCode(uint32_t code) {
        return WaitFor([code](const Note &n) { return n.code == code; });
    }

private:
    std::mutex lock_;
    std::condition_variable cv_;
    std::vector<Note> notes_;
};

// Two bytes a frame fit 16-bit mono: 1600 frames give 3200 bytes. A file that cannot be opened
// gives an empty string.
inline std::string ReadWaveSamples(const std::string &path, SF_INFO *info) {
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, info);
    if (!f) return "";
    std::string bytes(static_cast<size_t>(info->frames) * 2, '\0');
    sf_read_raw(f, bytes.data(), static_cast<sf_count_t>(bytes.size()));
    sf_close(f);
    return bytes;
}

class PlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h_.loaded());
        WriteCatalogue();
        UseDevice("null");
        ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
        UseVoice(kShortVoice);
    }
    void TearDown() override {
        // Vela_End answers ERR_BUSY while a player is playing, so the players go first.
        for (uint32_t p : players_) VELA_FN(h_, Vela_PlayDestroy)(p);
        VELA_FN(h_, Vela_End)();
    }

    void WriteCatalogue() {
        WriteFile(lib_.file("_Define_/lang.LID"),
                  "<LanguageDef><Language><Value>1033</Value><Name>English</Name><EnglishName>English</EnglishName>"
                  "<XMLLang>en;en-US</XMLLang></Language></LanguageDef>");
        WriteFile(lib_.file("_Define_/dom.DID"),
                  "<DomainDef><Domain><Value>0</Value><Name>General</Name><EnglishName>General</EnglishName>"
                  "</Domain></DomainDef>");
        // The second text becomes the voice's ExtraInfo; an empty one leaves the engine at its own
        // 160 samples.
        const std::pair<const char *, const char *> voices[] = {{kShortVoice, ""},
                                                                {kLongVoice, "samples=1600"},
                                                                {kSilentVoice, "samples=0"},
                                                                {kSlowVoice, "samples=12000"}};
        int n = 0;
        for (const auto &v : voices) {
            const std::string name = "V" + std::to_string(++n);
            WriteFile(lib_.file("voices/" + name + ".VID"), std::string("<Voice><GUID>") + v.first + "</GUID><Name>" +
                                                                name + "</Name><Language>English</Language><DLL>" +
                                                                VELA_TEST_ENGINE + "</DLL><ExtraInfo>" + v.second +
                                                                "</ExtraInfo></Voice>");
        }
    }

    // AudioDevice of Vela.cfg; "@DIR@" stands for the library copy's directory.
    void UseDevice(const std::string &device) {
        // Replaces the whole file, so the log settings are repeated here. Tests also call this
        // after Vela_Init, and the next play takes the new device.
        h_.WriteCfg(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nAudioDevice=" + device + "\n");
    }
    std::string CapturePath() const { return h_.file("cap.wav"); }
    void UseCapture() { UseDevice("capture:" + CapturePath()); }
    std::string Captured() const {
        // libsndfile wants the format field zero when a file is opened for reading.
        SF_INFO info{};
        return ReadWaveSamples(CapturePath(), &info);
    }

    void UseVoice(const char *id) {
        // A failed ASSERT leaves just this helper; the rest of the calling function still runs.
        ASSERT_EQ(VELA_FN(h_, Vela_SetParam)(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(id)), ERR_NONE);
    }

    uint32_t NewPlayer() {
        const uint32_t p = VELA_FN(h_, Vela_PlayCreate)();
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_NE(p, 0u);
        players_.push_back(p);
        return p;
    }
    uint32_t PlayerWithCallback(Notes &notes, VelaHwnd hwnd = 0) {
        const uint32_t p = NewPlayer();
        EXPECT_EQ(
            VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)),
            ERR_NONE);
        return p;
    }

    int32_t Play(uint32_t p, const char *text, uint32_t flag) { return VELA_FN(h_, Vela_PlayPlay)(p, text, flag); }
    int32_t Stop(uint32_t p) { return VELA_FN(h_, Vela_PlayStop)(p); }
    int32_t Status(uint32_t p) { return VELA_FN(h_, Vela_PlayGetStatus)(p); }

    // Waits until the player is idle (generous limit).
    bool WaitIdle(uint32_t p) {
        // 6000 tries 5 ms apart give at least 30 seconds. NOTIFY_END can be seen before the status
        // turns idle, so tests wait for both.
        for (int i = 0; i < 6000; ++i) {
            if (Status(p) == PLAYSTATUS_IDLE) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // The audio a pull session makes of the text, in format 0.
    std::string PullAudio(const char *text) {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStart)(text, &id, FORMAT_DEFAULT, nullptr, 0, &bits, &rate), ERR_NONE);
        std::string all;
        // The bound keeps a session that never finishes from hanging the test.
        for (int i = 0; i < 10000; ++i) {
            void *data = nullptr;
            uint32_t len = 0;
            // The second argument alternates 0, 1, 0, 1. Any result but ERR_MORETEXT ends the
            // loop, so an error shows up as short or empty audio.
            if (VELA_FN(h_, Vela_SessionGetData)(id, i % 2, &data, &len, 0, nullptr, nullptr) != ERR_MORETEXT) break;
            all.append(static_cast<const char *>(data), len);
        }
        VELA_FN(h_, Vela_SessionStop)(id);
        return all;
    }

    std::string Log() const { return h_.LogMessages(); }
    size_t LogCount(const std::string &line) const {
        const std::string all = Log();
        size_t n = 0;
        // Searching on from one past the last hit counts occurrences, not lines, and overlapping
        // ones too.
        for (size_t p = all.find(line); p != std::string::npos; p = all.find(line, p + 1)) ++n;
        return n;
    }

    LibHarness h_{VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nAudioDevice=null\n"};
    TempDir lib_;
    std::vector<uint32_t> players_;
};

}  // namespace vela_test
