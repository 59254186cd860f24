// The other consumers of a session over a remote session: callback
// synthesis, synthesis to a file and playback, through a private library
// copy against the scripted server.
#include <vela/vela.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "lib_harness.h"
#include "script_server.h"

namespace vela_test {
namespace {

std::string Cfg() {
    return VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nTryTimes=0\nIdleTime=1\nAudioDevice=null\n";
}
std::string Path(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

Bytes Audio(size_t n, uint8_t seed) {
    Bytes a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(seed + 7 * i);
    return a;
}

// A session connection that streams two blocks and the end.
Script TwoBlocks(const Bytes &a, const Bytes &b) {
    Script s = SessionOpening();
    s.push_back(Send(DataReply(a, {{0, 3, 2}}, 4)));
    s.push_back(Send(DataReply(b, {}, 9)));
    s.push_back(Send(EndReply()));
    s.push_back(ReadToEnd());
    return s;
}

struct Seen {
    std::mutex m;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> params;
    Bytes audio;
};

int32_t OnData(uint32_t, uint32_t nCode, uint32_t dwParam, const void *pData, uint32_t dwLen, const InsertInfo *,
               int32_t, uintptr_t user) {
    auto *s = reinterpret_cast<Seen *>(user);
    std::lock_guard<std::mutex> lock(s->m);
    s->codes.push_back(nCode);
    s->params.push_back(dwParam);
    if (nCode == NOTIFY_DATA) {
        const auto *p = static_cast<const uint8_t *>(pData);
        s->audio.insert(s->audio.end(), p, p + dwLen);
    }
    return 1;
}

int32_t OnNotify(uint32_t nCode, uint32_t dwParam, uintptr_t user) {
    auto *s = reinterpret_cast<Seen *>(user);
    std::lock_guard<std::mutex> lock(s->m);
    s->codes.push_back(nCode);
    s->params.push_back(dwParam);
    return 1;
}

TEST(RemoteConsumers, CallbackSynthesisDeliversTheServersBlocks) {
    const Bytes a = Audio(200, 1), b = Audio(120, 50);
    ScriptServer server({TwoBlocks(a, b)});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("Hello", &id, 0, nullptr, PLAYMODE_SYNC, &bits, &rate), ERR_NONE);
    Seen seen;
    EXPECT_EQ(VELA_FN(h, Vela_SessionExec)(id, OnData, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(seen.audio, both);
    ASSERT_FALSE(seen.codes.empty());
    EXPECT_EQ(seen.codes.front(), static_cast<uint32_t>(NOTIFY_BEGIN));
    EXPECT_EQ(seen.params.front(), 0u);  // a remote session has no segments to measure
    EXPECT_EQ(seen.codes.back(), static_cast<uint32_t>(NOTIFY_END));
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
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
    EXPECT_EQ(VELA_FN(h, Vela_PlayToFile)("Hello", out.c_str(), 0, nullptr, PLAYMODE_SYNC | FILEFORMAT_RAW, OnNotify,
                                          reinterpret_cast<uintptr_t>(&seen)),
              ERR_NONE);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    const std::string file = ReadFile(out);
    EXPECT_EQ(Bytes(file.begin(), file.end()), both);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    ASSERT_TRUE(server.WaitServed(1));
    const auto req = server.requests(0);
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(GetBE32(req[2], 4), 0x1003u);
}

}  // namespace
}  // namespace vela_test

namespace vela_test {
namespace {

TEST(RemoteConsumers, PlaybackPlaysTheServersAudio) {
    const Bytes a = Audio(640, 3), b = Audio(320, 70);
    ScriptServer server({TwoBlocks(a, b)});
    LibHarness h(
        VelaCfgHeader() +
        "LogFileName=@DIR@/vela.log\nLogLevel=3\nTryTimes=0\nIdleTime=1\nAudioDevice=capture:@DIR@/played.wav\n");
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    const uint32_t player = VELA_FN(h, Vela_PlayCreate)();
    ASSERT_NE(player, 0u);
    Seen seen;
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
    ASSERT_GE(played.size(), 44u);
    EXPECT_EQ(Bytes(played.begin() + 44, played.end()), both);
    ASSERT_TRUE(server.WaitServed(1));
    EXPECT_EQ(server.requests(0).size(), 4u);  // settings, text, stop, bye
}

}  // namespace
}  // namespace vela_test
