// The player calls in remote mode, through a private library copy on the
// null audio device: the handle calls and the single-player calls on the
// default player, while the server streams, stalls or refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <vela/vela.h>

#include "remote_lib.h"

namespace vela_test {
namespace {

constexpr uint32_t kRefused = 0xA0020001u;

// The calls of one player: the handle calls on a player of its own, or the
// single-player calls on the default player.
struct PlayerCalls {
    const char *name;
    std::function<int32_t(VelaNotifyProc, uintptr_t)> setPlay;
    std::function<int32_t(const char *, uint32_t)> play;
    std::function<int32_t()> pause, resume, stop, status, destroy;
};

PlayerCalls HandleCalls(const LibHarness &h, uint32_t p) {
    return {"Vela_Play* on a handle",
            [&h, p](VelaNotifyProc cb, uintptr_t user) {
                return VELA_FN(h, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, 0, cb, user);
            },
            [&h, p](const char *text, uint32_t flag) { return VELA_FN(h, Vela_PlayPlay)(p, text, flag); },
            [&h, p] { return VELA_FN(h, Vela_PlayPause)(p); },
            [&h, p] { return VELA_FN(h, Vela_PlayResume)(p); },
            [&h, p] { return VELA_FN(h, Vela_PlayStop)(p); },
            [&h, p] { return VELA_FN(h, Vela_PlayGetStatus)(p); },
            [&h, p] { return VELA_FN(h, Vela_PlayDestroy)(p); }};
}

PlayerCalls DefaultCalls(const LibHarness &h) {
    return {"single-player calls",
            [&h](VelaNotifyProc cb, uintptr_t user) { return VELA_FN(h, Vela_SetPlay)(0xFFFFFFFFu, 0, cb, user); },
            [&h](const char *text, uint32_t flag) { return VELA_FN(h, Vela_Play)(text, flag); },
            [&h] { return VELA_FN(h, Vela_Pause)(); },
            [&h] { return VELA_FN(h, Vela_Resume)(); },
            [&h] { return VELA_FN(h, Vela_Stop)(); },
            [&h] { return VELA_FN(h, Vela_GetStatus)(); },
            [] { return ERR_NONE; }};  // the default player goes with Vela_End
}

// Half a second of audio at the default format, then a server that stalls
// for longer than any test runs (it gives up when the client goes).
Script FirstBlockThenStall() {
    return With(SessionOpening(), {Send(DataReply(Audio(16000, 1), {}, 2)), Pause(120000), ReadToEnd()});
}

// A stop ends a playback whose server has stalled at once: pause and resume
// work meanwhile, the stop returns with the player idle and the server
// sees the session stopped.
TEST(RemotePlayerCalls, StopEndsAPlaybackWaitingForAStalledServer) {
    ScriptServer server({FirstBlockThenStall(), FirstBlockThenStall()});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const uint32_t player = VELA_FN(h, Vela_PlayCreate)();
    ASSERT_NE(player, 0u);
    const PlayerCalls forms[] = {HandleCalls(h, player), DefaultCalls(h)};
    int served = 0;
    for (const PlayerCalls &c : forms) {
        SCOPED_TRACE(c.name);
        Seen seen;
        ASSERT_EQ(c.setPlay(OnNotify, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
        ASSERT_EQ(Bounded("play", [&] { return c.play("Hello", PLAYMODE_ASYNC); }), ERR_NONE);
        ASSERT_EQ(seen.WaitFor(NOTIFY_SENTBEGIN), 2);  // the first block plays; the next is awaited
        EXPECT_EQ(Bounded("status", c.status), PLAYSTATUS_PLAYING);
        EXPECT_EQ(Bounded("pause", c.pause), ERR_NONE);
        EXPECT_EQ(Bounded("status", c.status), PLAYSTATUS_PAUSED);
        EXPECT_EQ(Bounded("resume", c.resume), ERR_NONE);
        EXPECT_EQ(Bounded("status", c.status), PLAYSTATUS_PLAYING);
        EXPECT_EQ(Bounded("stop", c.stop), ERR_NONE);
        EXPECT_EQ(Bounded("status", c.status), PLAYSTATUS_IDLE);
        EXPECT_EQ(Bounded("stop", c.stop), ERR_PLAYSTATE);
        EXPECT_EQ(Bounded("destroy", c.destroy), ERR_NONE);
        // The stalled server drops what it gets (the stop and the bye) and
        // ends when the client goes.
        ASSERT_TRUE(server.WaitServed(++served));
        EXPECT_EQ(server.requests(static_cast<size_t>(served - 1)).size(), 2u);
    }
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);
}

// Played to the end, or refused: the end notification carries the result,
// which the synchronous form also returns.
TEST(RemotePlayerCalls, PlaybackToTheEndOrRefused) {
    const Script whole =
        With(SessionOpening(), {Send(DataReply(Audio(3200, 2), {}, 2)), Send(EndReply()), ReadToEnd()});
    const Script refused = {Send(ConnectReply(kRefused)), ReadToEnd()};
    ScriptServer server({whole, refused, whole, refused});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const uint32_t player = VELA_FN(h, Vela_PlayCreate)();
    ASSERT_NE(player, 0u);
    const PlayerCalls forms[] = {HandleCalls(h, player), DefaultCalls(h)};
    for (const PlayerCalls &c : forms) {
        SCOPED_TRACE(c.name);
        struct Run {
            uint32_t mode;
            int32_t call, end;
        };
        const Run runs[] = {{PLAYMODE_ASYNC, ERR_NONE, ERR_NONE},
                            {PLAYMODE_SYNC, ERR_SERVERREFUSED, ERR_SERVERREFUSED}};
        for (const Run &r : runs) {
            Seen seen;
            ASSERT_EQ(c.setPlay(OnNotify, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
            EXPECT_EQ(Bounded("play", [&] { return c.play("Hello", r.mode); }), r.call);
            EXPECT_EQ(seen.WaitFor(NOTIFY_END), r.end);
            // The status turns idle right after the end notification.
            for (int i = 0; i < 4000 && c.status() != PLAYSTATUS_IDLE; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_EQ(c.status(), PLAYSTATUS_IDLE);
        }
        EXPECT_EQ(Bounded("destroy", c.destroy), ERR_NONE);
    }
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);
    EXPECT_EQ(server.accepted(), 4);
}

}  // namespace
}  // namespace vela_test
