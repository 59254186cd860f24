// The other consumers of a session over a remote session: callback
// synthesis, synthesis to a file and playback, through a private library
// copy against the scripted server.
#include <vela/vela.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "remote_lib.h"

namespace vela_test {
namespace {

std::string Cfg() { return RemoteCfg(); }
std::string Path(uint16_t port) { return ServerPath(port); }

// A session connection that streams two blocks and the end.
Script TwoBlocks(const Bytes &a, const Bytes &b) {
    Script s = SessionOpening();
    // Both blocks and the end are sent without a read in between, so the client has to split the
    // stream by itself. Only the first block carries an insert record.
    s.push_back(Send(DataReply(a, {{0, 3, 2}}, 4)));
    s.push_back(Send(DataReply(b, {}, 9)));
    s.push_back(Send(EndReply()));
    // Keeps the connection open after the end reply, so that the client's stop and bye are still
    // recorded.
    s.push_back(ReadToEnd());
    return s;
}

TEST(RemoteConsumers, CallbackSynthesisDeliversTheServersBlocks) {
    // The patterns make the seam visible: the last byte of a is 114 and would continue with 121,
    // but b starts at 50. A lost, repeated or swapped block therefore fails the comparison.
    const Bytes a = Audio(200, 1), b = Audio(120, 50);
    ScriptServer server({TwoBlocks(a, b)});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("Hello", &id, 0, nullptr, PLAYMODE_SYNC, &bits, &rate), ERR_NONE);
    // The callback gets this address as its user value, so the record must live until
    // Vela_SessionExec returns; after that it is read without its lock.
    Seen seen;
    EXPECT_EQ(VELA_FN(h, Vela_SessionExec)(id, OnData, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(seen.audio, both);
    // front() and back() are undefined on an empty vector, so this has to stop the test.
    ASSERT_FALSE(seen.codes.empty());
    EXPECT_EQ(seen.codes.front(), static_cast<uint32_t>(NOTIFY_BEGIN));
    EXPECT_EQ(seen.params.front(), 0u);  // a remote session has no segments to measure
    EXPECT_EQ(seen.codes.back(), static_cast<uint32_t>(NOTIFY_END));
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    // Comes after Vela_End because the script ends only when the client closes the connection, and
    // the request list is complete then.
    ASSERT_TRUE(server.WaitServed(1));
    EXPECT_EQ(server.requests(0).size(), 4u);  // settings, text, stop, bye
}

TEST(RemoteConsumers, SynthesisToAFileWritesTheServersAudio) {
    const Bytes a = Audio(300, 2), b = Audio(100, 90);
    ScriptServer server({TwoBlocks(a, b)});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    const std::string out = h.file("out.raw");
    Seen seen;
    // OnNotify passes no audio on, so the file is the only place where the sound can be checked.
    EXPECT_EQ(VELA_FN(h, Vela_PlayToFile)("Hello", out.c_str(), 0, nullptr, PLAYMODE_SYNC | FILEFORMAT_RAW, OnNotify,
                                          reinterpret_cast<uintptr_t>(&seen)),
              ERR_NONE);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    const std::string file = ReadFile(out);
    // Raw format means no header: the file must be exactly the 300 and 100 bytes of the two
    // blocks.
    EXPECT_EQ(Bytes(file.begin(), file.end()), both);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    ASSERT_TRUE(server.WaitServed(1));
    const auto req = server.requests(0);
    ASSERT_EQ(req.size(), 4u);
    // The third request is the stop. The test makes no session call itself, so Vela_PlayToFile
    // must have stopped the session it opened.
    EXPECT_EQ(GetBE32(req[2], 4), 0x1003u);
}

}  // namespace
}  // namespace vela_test

namespace vela_test {
namespace {

TEST(RemoteConsumers, PlaybackPlaysTheServersAudio) {
    const Bytes a = Audio(640, 3), b = Audio(320, 70);
    ScriptServer server({TwoBlocks(a, b)});
    // Like RemoteCfg, but with a capture device that writes what is played to a file the test can
    // read back.
    LibHarness h(
        VelaCfgHeader() +
        "LogFileName=@DIR@/vela.log\nLogLevel=3\nTryTimes=0\nIdleTime=1\nAudioDevice=capture:@DIR@/played.wav\n");
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    const uint32_t player = VELA_FN(h, Vela_PlayCreate)();
    ASSERT_NE(player, 0u);
    Seen seen;
    // Set before playing starts, so that no notification is missed.
    ASSERT_EQ(VELA_FN(h, Vela_PlaySetPlay)(player, 0xFFFFFFFFu, 0, OnNotify, reinterpret_cast<uintptr_t>(&seen)),
              ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_PlayPlay)(player, "Hello", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_PlayDestroy)(player), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    ASSERT_FALSE(seen.codes.empty());
    EXPECT_EQ(seen.codes.back(), static_cast<uint32_t>(NOTIFY_END));
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    const std::string played = ReadFile(h.file("played.wav"));
    // Guards the iterator arithmetic below. The first 44 bytes are the WAV header, so with 640 and
    // 320 bytes of audio the file has 1004 bytes.
    ASSERT_GE(played.size(), 44u);
    EXPECT_EQ(Bytes(played.begin() + 44, played.end()), both);
    ASSERT_TRUE(server.WaitServed(1));
    EXPECT_EQ(server.requests(0).size(), 4u);  // settings, text, stop, bye
}

}  // namespace
}  // namespace vela_test
