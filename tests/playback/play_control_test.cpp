// Controlling players from other threads and from inside their own loop:
// stop during playback and right after the start, pause and resume, a
// synchronous play stopped by a window procedure its loop dispatched, the
// flag checks in order, unknown handles, the default player, the busy end
// and devices that cannot be opened or written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "playback_fixture.h"

namespace vela_test {
namespace {

// 40 bytes in 100 ms blocks: a second of audio.
constexpr const char *kLongText = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";

TEST_F(PlaybackTest, StopDuringPlaybackEndsSilentlyAndIdle) {
    UseVoice(kLongVoice);
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    ASSERT_EQ(Play(p, kLongText, PLAYMODE_ASYNC), ERR_NONE);
    EXPECT_EQ(Status(p), PLAYSTATUS_PLAYING);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_SENTBEGIN));
    ASSERT_EQ(Stop(p), ERR_NONE);
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    const size_t atReturn = notes.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(notes.Count(), atReturn);
    EXPECT_EQ(notes.CountOf(NOTIFY_END), 0u);
    EXPECT_NE(notes.All().back().code, static_cast<uint32_t>(NOTIFY_SENTEND));
    EXPECT_EQ(Stop(p), ERR_PLAYSTATE);
    uint32_t open = 99;
    EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&open), ERR_NONE);
    EXPECT_EQ(open, 0u);
}

// The playback thread is recorded when it is started: a stop at once after
// the play waits for it, and nothing is reported after the stop returned.
TEST_F(PlaybackTest, StopRightAfterPlayWaitsForTheThread) {
    UseVoice(kLongVoice);
    std::vector<std::unique_ptr<Notes>> all;
    std::vector<size_t> atReturn;
    const uint32_t p = NewPlayer();
    for (int round = 0; round < 20; ++round) {
        all.push_back(std::make_unique<Notes>());
        ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, 0, Notes::Callback,
                                                reinterpret_cast<uintptr_t>(all.back().get())),
                  ERR_NONE);
        ASSERT_EQ(Play(p, kLongText, PLAYMODE_ASYNC), ERR_NONE);
        ASSERT_EQ(Stop(p), ERR_NONE);
        EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
        atReturn.push_back(all.back()->Count());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->Count(), atReturn[i]) << "round " << i;
        EXPECT_EQ(all[i]->CountOf(NOTIFY_END), 0u);
    }
}

TEST_F(PlaybackTest, PauseHoldsPlaybackAndResumeFinishesIt) {
    UseVoice(kLongVoice);
    const char *text = kLongText;  // ten blocks: a second to pause in
    const std::string reference = PullAudio(text);
    UseCapture();
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    ASSERT_EQ(Play(p, text, PLAYMODE_ASYNC), ERR_NONE);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_SENTBEGIN));
    ASSERT_EQ(VELA_FN(h_, Vela_PlayPause)(p), ERR_NONE);
    EXPECT_EQ(Status(p), PLAYSTATUS_PAUSED);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayPause)(p), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayResume)(9999), ERR_INVALIDPLAYHANDLE);
    // At most the passes for the two blocks queued on the device report
    // (each: the end of a sentence, the start of the next and its record),
    // however late they run on a busy machine; then nothing moves. The
    // pause is watched for a quarter of a second: longer than two blocks.
    const size_t held = notes.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_LE(notes.Count(), held + 6);
    EXPECT_EQ(notes.CountOf(NOTIFY_END), 0u);
    ASSERT_EQ(VELA_FN(h_, Vela_PlayResume)(p), ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayResume)(p), ERR_PLAYSTATE);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_END));
    ASSERT_TRUE(WaitIdle(p));
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(Captured(), reference);

    // A paused player is resumed and stopped by a stop.
    Notes second;
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&second)),
              ERR_NONE);
    ASSERT_EQ(Play(p, kLongText, PLAYMODE_ASYNC), ERR_NONE);
    ASSERT_EQ(VELA_FN(h_, Vela_PlayPause)(p), ERR_NONE);
    ASSERT_EQ(Stop(p), ERR_NONE);
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    EXPECT_EQ(second.CountOf(NOTIFY_END), 0u);
}

// A synchronous playback on another thread is only asked to stop, but a
// stop that lands while a notification is going out still ends the
// reporting: once Vela_PlayStop has returned, nothing more is sent.
TEST_F(PlaybackTest, NothingIsReportedAfterAStopOfASyncPlaybackReturned) {
    UseVoice(kLongVoice);
    Notes notes;
    std::mutex lock;
    std::condition_variable cv;
    bool inside = false;
    notes.answer = [&](const Note &n) {
        if (n.code == NOTIFY_SENTEND) {
            {
                std::lock_guard<std::mutex> g(lock);
                inside = true;
            }
            cv.notify_all();
            // The stop lands while this notification is out.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 1;
    };
    const uint32_t p = PlayerWithCallback(notes);
    int32_t result = -1;
    std::thread player([&] { result = Play(p, kLongText, PLAYMODE_SYNC); });
    {
        std::unique_lock<std::mutex> g(lock);
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(30), [&] { return inside; }));
    }
    ASSERT_EQ(Stop(p), ERR_NONE);
    const std::vector<Note> atReturn = notes.All();
    player.join();
    EXPECT_EQ(result, ERR_ABORTED);
    EXPECT_EQ(notes.All(), atReturn);
    EXPECT_EQ(atReturn.back().code, static_cast<uint32_t>(NOTIFY_SENTEND));
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
}

struct StopFromWindow {
    decltype(&::Vela_PlayStop) stop;
    uint32_t player;
    bool armed;
    int32_t stopResult = -1;
    static intptr_t Proc(VelaHwnd, uint32_t message, uintptr_t wParam, uintptr_t, uintptr_t user) {
        auto *s = reinterpret_cast<StopFromWindow *>(user);
        if (message == WM_PLAYNOTIFY && wParam == NOTIFY_SENTBEGIN && s->armed) {
            s->armed = false;
            s->stopResult = s->stop(s->player);
        }
        return 0;
    }
};

// A synchronous loop dispatches the calling thread's messages while it
// waits; a window procedure that stops the player ends it with ERR_ABORTED,
// and the next play on that player plays to the end.
TEST_F(PlaybackTest, SyncPlayStoppedFromItsOwnWindowProcedure) {
    UseVoice(kLongVoice);
    Notes notes;
    const uint32_t p = NewPlayer();
    StopFromWindow s{VELA_FN(h_, Vela_PlayStop), p, true};
    const VelaHwnd hwnd = VELA_FN(h_, Vela_CreateWindow)(StopFromWindow::Proc, reinterpret_cast<uintptr_t>(&s));
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)),
              ERR_NONE);
    EXPECT_EQ(Play(p, kLongText, PLAYMODE_SYNC), ERR_ABORTED);
    EXPECT_EQ(s.stopResult, ERR_NONE);
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    EXPECT_EQ(notes.CountOf(NOTIFY_END), 0u);
    VELA_FN(h_, Vela_PumpMessages)(0);

    Notes again;
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, Notes::Callback, reinterpret_cast<uintptr_t>(&again)),
              ERR_NONE);
    EXPECT_EQ(Play(p, "abcdefgh", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(again.All().back(), (Note{NOTIFY_END, 0}));
    // No quit or stale wake is left in the thread's queue.
    VelaMsg m{};
    while (VELA_FN(h_, Vela_GetMessage)(&m, 0) == 1) VELA_FN(h_, Vela_DispatchMessage)(&m);
    EXPECT_EQ(VELA_FN(h_, Vela_GetMessage)(&m, 0), -1);
    VELA_FN(h_, Vela_DestroyWindow)(hwnd);
}

// A callback refusing NOTIFY_SENTBEGIN aborts the playback; the end is
// still reported with ERR_ABORTED.
TEST_F(PlaybackTest, RefusedSentenceNotificationAborts) {
    Notes notes;
    notes.answer = [](const Note &n) { return n.code == NOTIFY_SENTBEGIN && n.param == 8 ? 0 : 1; };
    const uint32_t p = PlayerWithCallback(notes);
    EXPECT_EQ(Play(p, "abcdefghijkl", PLAYMODE_SYNC), ERR_ABORTED);
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, ERR_ABORTED}));
    EXPECT_NE(Log().find("NOTIFY_SENTBEGIN failed. dwBytes: 8"), std::string::npos);
}

TEST_F(PlaybackTest, FlagChecksInOrder) {
    UseVoice(kLongVoice);
    const uint32_t p = NewPlayer();
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    EXPECT_EQ(Stop(p), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayPause)(p), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayResume)(p), ERR_PLAYSTATE);
    for (uint32_t flag : {0x0030u, 0x0020u, 0x3000u, 0x0300u, 0xF000u})
        EXPECT_EQ(Play(p, "abcd", flag), ERR_INVALIDPARAM) << std::hex << flag;
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);

    Notes first;
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&first)),
              ERR_NONE);
    ASSERT_EQ(Play(p, kLongText, PLAYFLAG_STOPFIRST), ERR_NONE);  // mode 0: asynchronous
    EXPECT_EQ(Status(p), PLAYSTATUS_PLAYING);
    EXPECT_EQ(Play(p, "abcd", PLAYMODE_ASYNC), ERR_PLAYSTATE);
    EXPECT_EQ(Status(p), PLAYSTATUS_PLAYING);
    // Stop first, then the bad mode is refused.
    EXPECT_EQ(Play(p, "abcd", PLAYFLAG_STOPFIRST | 0x3000u), ERR_INVALIDPARAM);
    EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    EXPECT_EQ(first.CountOf(NOTIFY_END), 0u);

    ASSERT_EQ(Play(p, kLongText, PLAYMODE_ASYNC), ERR_NONE);
    Notes second;
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&second)),
              ERR_NONE);
    EXPECT_EQ(Play(p, "abcdefgh", PLAYFLAG_STOPFIRST | PLAYMODE_SYNC), ERR_NONE);
    // The running playback reports to the new callback until it is stopped:
    // only the new text's begin is looked for.
    EXPECT_TRUE(second.WaitFor([](const Note &n) { return n.code == NOTIFY_BEGIN && n.param == 8; },
                               std::chrono::seconds(0)));
    EXPECT_EQ(second.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(second.CountOf(NOTIFY_END), 1u);
}

// The play calls hand the global record over to the session start, which
// checks the whole of it: a value out of range that only Vela.cfg could put
// there refuses them as it refuses a start given that record, and nothing
// plays.
TEST_F(PlaybackTest, PlayCallsCheckTheWholeGlobalRecord) {
    ASSERT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
    h_.WriteCfg(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nAudioDevice=null\nPitch=12\n");
    ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
    UseVoice(kShortVoice);
    VelaConfig global{};
    ASSERT_EQ(VELA_FN(h_, Vela_Get)(&global), ERR_NONE);
    ASSERT_EQ(global.nPitch, 12);
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    ASSERT_EQ(VELA_FN(h_, Vela_SetPlay)(0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)),
              ERR_NONE);
    const std::string file = h_.file("refused.wav");
    struct Case {
        const char *call;
        std::function<int32_t()> run;
    };
    const Case cases[] = {
        {"Vela_SessionStart",
         [&] {
             uint32_t id = 0;
             int32_t bits = 0, rate = 0;
             return VELA_FN(h_, Vela_SessionStart)("abcd", &id, FORMAT_DEFAULT, &global, 0, &bits, &rate);
         }},
        {"Vela_PlayToFile",
         [&] { return VELA_FN(h_, Vela_PlayToFile)("abcd", file.c_str(), 0, &global, 0, nullptr, 0); }},
        {"Vela_PlayPlay sync", [&] { return Play(p, "abcd", PLAYMODE_SYNC); }},
        {"Vela_PlayPlay async", [&] { return Play(p, "abcd", PLAYMODE_ASYNC); }},
        {"Vela_Play sync", [&] { return VELA_FN(h_, Vela_Play)("abcd", PLAYMODE_SYNC); }},
        {"Vela_Play async", [&] { return VELA_FN(h_, Vela_Play)("abcd", PLAYMODE_ASYNC); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.run(), ERR_INVALIDPARAM);
        EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
        EXPECT_EQ(VELA_FN(h_, Vela_GetStatus)(), PLAYSTATUS_IDLE);
        uint32_t open = 99;
        EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&open), ERR_NONE);
        EXPECT_EQ(open, 0u);
    }
    EXPECT_EQ(notes.Count(), 0u);
    // A valid pitch, and the same calls play.
    ASSERT_EQ(VELA_FN(h_, Vela_SetParam)(VELA_PARAM_PITCH, 9), ERR_NONE);
    EXPECT_EQ(Play(p, "abcd", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_Play)("abcd", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(notes.CountOf(NOTIFY_END), 2u);
}

TEST_F(PlaybackTest, UnknownHandlesAreRefusedAndLogged) {
    EXPECT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(0x77, 0, 0, nullptr, 0), ERR_INVALIDPLAYHANDLE);
    EXPECT_EQ(Play(0x77, "abcd", 0), ERR_INVALIDPLAYHANDLE);
    EXPECT_EQ(Stop(0x77), ERR_INVALIDPLAYHANDLE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayPause)(0x77), ERR_INVALIDPLAYHANDLE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayResume)(0x77), ERR_INVALIDPLAYHANDLE);
    EXPECT_EQ(Status(0x77), 0);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayDestroy)(0x77), ERR_INVALIDPLAYHANDLE);
    const std::string log = Log();
    for (const char *call : {"_Vela_PlaySetPlay", "_Vela_PlayPlay", "_Vela_PlayStop", "_Vela_PlayPause",
                             "_Vela_PlayResume", "_Vela_PlayGetStatus", "_Vela_PlayDestroy"})
        EXPECT_NE(log.find(std::string("ERROR:") + call + " Invalid play handle : 77"), std::string::npos) << call;

    // A new player: stop fails, so destroying it logs that and succeeds.
    const uint32_t p = VELA_FN(h_, Vela_PlayCreate)();
    EXPECT_EQ(VELA_FN(h_, Vela_PlayDestroy)(p), ERR_NONE);
    EXPECT_EQ(LogCount("_Vela_PlayDestroy _Vela_PlayStop failed!"), 2u);
    EXPECT_EQ(Status(p), 0);
    // A window handle that is not a window.
    EXPECT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(NewPlayer(), 0, 0x5555, nullptr, 0), ERR_INVALIDHWND);
}

TEST_F(PlaybackTest, BusyEndDefaultPlayerAndHandlesAfterRestart) {
    UseVoice(kLongVoice);
    const uint32_t a = VELA_FN(h_, Vela_PlayCreate)();
    const uint32_t b = VELA_FN(h_, Vela_PlayCreate)();
    ASSERT_EQ(Play(a, kLongText, PLAYMODE_ASYNC), ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_End)(), ERR_BUSY);
    ASSERT_EQ(Stop(a), ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_GetStatus)(), PLAYSTATUS_IDLE);  // creates the default player
    const size_t failedBefore = LogCount("_Vela_PlayDestroy _Vela_PlayStop failed!");
    ASSERT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
    EXPECT_EQ(LogCount("_Vela_PlayDestroy _Vela_PlayStop failed!") - failedBefore, 3u);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayCreate)(), 0u);
    EXPECT_EQ(VELA_FN(h_, Vela_GetStatus)(), 0);

    ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
    UseVoice(kShortVoice);
    EXPECT_EQ(Status(a), 0);
    EXPECT_EQ(Status(b), 0);
    Notes notes;
    ASSERT_EQ(VELA_FN(h_, Vela_SetPlay)(0xFFFFFFFFu, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)),
              ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_Play)("abcd", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(VELA_FN(h_, Vela_Stop)(), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_Pause)(), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_Resume)(), ERR_PLAYSTATE);
    EXPECT_EQ(VELA_FN(h_, Vela_GetStatus)(), PLAYSTATUS_IDLE);
    // The new default player has a handle above every earlier one.
    const uint32_t c = VELA_FN(h_, Vela_PlayCreate)();
    EXPECT_GT(c, b + 1);
    EXPECT_EQ(VELA_FN(h_, Vela_PlayDestroy)(c), ERR_NONE);
}

// A player inside its NOTIFY_END no longer holds the library: Vela_End from
// another thread waits for it to turn idle and ends the library (as soon as
// the notification has been seen, also without waiting for the state);
// from inside that notification it is refused (it would wait for itself).
TEST_F(PlaybackTest, EndWaitsForAPlayerInItsLastNotification) {
    const std::string waiting = "_Vela_End: Waiting for a worker's last notification\n";
    for (const uint32_t mode : {PLAYMODE_ASYNC, PLAYMODE_SYNC}) {
        SCOPED_TRACE(mode);
        const size_t before = LogCount(waiting);
        Notes notes;
        std::atomic<bool> inEnd{false};
        int32_t endInside = -1;
        auto end = VELA_FN(h_, Vela_End);
        notes.answer = [&](const Note &n) {
            if (n.code != NOTIFY_END) return 1;
            endInside = end();
            inEnd = true;
            // Stays in its last notification until the end waits for it (a
            // bound against a hang, not a pause).
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (LogCount(waiting) == before && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
            return 1;
        };
        const uint32_t p = PlayerWithCallback(notes);
        std::thread caller;
        if (mode == PLAYMODE_ASYNC) {
            ASSERT_EQ(Play(p, "abcd", mode), ERR_NONE);
        } else {
            caller = std::thread([&] { EXPECT_EQ(Play(p, "abcd", mode), ERR_NONE); });
        }
        while (!inEnd.load()) std::this_thread::yield();
        EXPECT_EQ(end(), ERR_NONE);
        EXPECT_EQ(endInside, ERR_BUSY);
        EXPECT_EQ(LogCount(waiting), before + 1);
        if (caller.joinable()) caller.join();
        players_.clear();  // destroyed by the end
        ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
        UseVoice(kShortVoice);
    }
    // Ended as soon as the notification has been seen.
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    ASSERT_EQ(Play(p, "abcd", PLAYMODE_ASYNC), ERR_NONE);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_END));
    EXPECT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
    players_.clear();
    ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
}

// Applies a file size limit to the process (writes beyond it fail with
// EFBIG, the signal ignored) while it lives: a disk that fills up, for any
// file written from here on.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldSignal_ = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit r = old_;
        r.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldSignal_);
    }
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
    bool ok_ = false;
};

// A capture file that cannot be written ends the playback with the device's
// error, as a device refusing a write does, and the log says so: at the
// start (/dev/full takes no header) or part-way (the disk fills up after a
// few blocks), in both modes.
TEST_F(PlaybackTest, CaptureFileThatCannotBeWrittenEndsThePlayback) {
    UseVoice(kLongVoice);  // 3200 bytes a block, 32000 bytes in all
    const std::string log = h_.file("capture.log"), capture = CapturePath();
    struct Case {
        const char *name;
        std::string path;
        uint32_t mode;
        int32_t call;  // the play call's result
        bool playing;  // the playback started (and ends with NOTIFY_END)
    };
    const Case cases[] = {
        {"/dev/full, sync", "/dev/full", PLAYMODE_SYNC, ERR_OPENDEVICE, false},
        {"/dev/full, async", "/dev/full", PLAYMODE_ASYNC, ERR_OPENDEVICE, false},
        {"full part-way, sync", capture, PLAYMODE_SYNC, ERR_OPENDEVICE, true},
        {"full part-way, async", capture, PLAYMODE_ASYNC, ERR_NONE, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log of errors only, far below the limit.
        h_.WriteCfg(VelaCfgHeader() + "LogFileName=" + log + "\nLogLevel=1\nAudioDevice=capture:" + c.path + "\n");
        ASSERT_EQ(VELA_FN(h_, Vela_ReConfig)(), ERR_NONE);
        Notes notes;
        const uint32_t p = PlayerWithCallback(notes);
        {
            FileSizeLimit full(16384);
            ASSERT_TRUE(full.ok());
            EXPECT_EQ(Play(p, kLongText, c.mode), c.call);
            if (c.playing) {
                EXPECT_TRUE(notes.WaitForCode(NOTIFY_END));
            }
            EXPECT_TRUE(WaitIdle(p));
        }
        const std::string lines = ReadFile(log);
        if (c.playing) {
            EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, ERR_OPENDEVICE}));
            EXPECT_NE(lines.find("Failed to play to device."), std::string::npos);
            EXPECT_NE(lines.find("capture: cannot write " + capture + ": "), std::string::npos);
            // The file stops at the limit, at most: the audio before it.
            struct stat st {};
            ASSERT_EQ(stat(capture.c_str(), &st), 0);
            EXPECT_GT(st.st_size, 44);
            EXPECT_LE(st.st_size, 16384);
        } else {
            EXPECT_EQ(notes.Count(), 0u);
            EXPECT_NE(lines.find("capture: cannot create /dev/full"), std::string::npos);
        }
        remove(log.c_str());
        remove(capture.c_str());
    }
}

TEST_F(PlaybackTest, DeviceThatDoesNotExistGivesOpenDevice) {
    UseDevice("alsa:vela_no_such_device");
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    for (uint32_t mode : {PLAYMODE_ASYNC, PLAYMODE_SYNC}) {
        EXPECT_EQ(Play(p, "abcd", mode), ERR_OPENDEVICE);
        EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
    }
    EXPECT_EQ(notes.Count(), 0u);
    // ALSA's own complaint reaches the library log.
    EXPECT_NE(Log().find("ERROR:ALSA: pcm.c:"), std::string::npos);
    EXPECT_NE(Log().find("Unknown PCM vela_no_such_device"), std::string::npos);
    uint32_t open = 99;
    EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&open), ERR_NONE);
    EXPECT_EQ(open, 0u);
    UseDevice("speaker");
    EXPECT_EQ(Play(p, "abcd", PLAYMODE_SYNC), ERR_OPENDEVICE);
    // A numbered device beyond ALSA's outputs.
    UseDevice("null");
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 100000, 0, nullptr, 0), ERR_NONE);
    EXPECT_EQ(Play(p, "abcd", PLAYMODE_SYNC), ERR_OPENDEVICE);
}

TEST(PlaybackBeforeInit, CreateReturnsNoHandle) {
    LibHarness h;
    ASSERT_TRUE(h.loaded());
    EXPECT_EQ(VELA_FN(h, Vela_PlayCreate)(), 0u);
    EXPECT_EQ(VELA_FN(h, Vela_PlayPlay)(1, "abcd", 0), ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_PlayGetStatus)(1), 0);
    EXPECT_EQ(VELA_FN(h, Vela_Play)("abcd", 0), ERR_NOTINIT);
    EXPECT_EQ(VELA_FN(h, Vela_GetStatus)(), 0);
}

}  // namespace
}  // namespace vela_test
