// The exported calls in remote mode, through a private copy of the library:
// forwarded queries and counters, a pulled session, and an unreachable
// server.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vela/vela.h>

#include "remote_lib.h"

namespace vela_test {
namespace {

// Runs the library's exported calls against a scripted server, to show which calls go over the
// wire and how replies come back to the caller. Each test loads a private library copy with the
// remote configuration, passes the server's port inside the path given to Vela_Init, makes its
// calls and ends the library. Scripts are served in the order of the connections, so the order of
// the calls in a test must follow the order of its scripts.
std::string Cfg() { return RemoteCfg(); }
std::string Path(uint16_t port) { return ServerPath(port); }

TEST(ExportedRemote, QueriesAndCountersAreForwarded) {
    Bytes counters = Header(0x4018, 20);
    // The counter sits at offset 16 of the 20-byte reply, high byte first.
    PutBE32(counters, 16, 12);
    ScriptServer server({Query(CodeReply(0x4011, 4)), Query(counters)});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), 4);
    uint32_t value = 0;
    EXPECT_EQ(VELA_FN(h, Vela_GetCounters)(&value), ERR_NONE);
    EXPECT_EQ(value, 12u);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Stores of the settings ask the server whether it has the domain and the
// voice (the asking reads the retry count from the record being stored)
// and then store: Vela_Set, then Vela_SetParam of the voice.
TEST(ExportedRemote, SettingsStoresAskTheServer) {
    Bytes domain = Header(0x4019, 84);
    PutBE32(domain, 16, 2);
    Bytes supported = Header(0x4013, 20);
    // Unlike the domain number above, this field is written low byte first.
    PutLE32(supported, 16, 5);
    // The first three replies answer Vela_Set, the last one Vela_SetParam; an extra or missing
    // query would upset the order.
    ScriptServer server({Query(CodeReply(0x4021, 1)), Query(domain), Query(supported), Query(supported)});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    VelaConfig c;
    // Starting from the current settings leaves every field but the two changed below as the
    // library had it.
    ASSERT_EQ(VELA_FN(h, Vela_Get)(&c), ERR_NONE);
    c.nPitch = 7;
    c.nDomain = 2;
    EXPECT_EQ(VELA_FN(h, Vela_Set)(&c), ERR_NONE);
    const char *voice = "93A47B28-FE41-4E99-9458-7A781484A467";
    EXPECT_EQ(VELA_FN(h, Vela_SetParam)(1, reinterpret_cast<uintptr_t>(voice)), ERR_NONE);
    VelaConfig back;
    ASSERT_EQ(VELA_FN(h, Vela_Get)(&back), ERR_NONE);
    EXPECT_EQ(back.nPitch, 7);
    EXPECT_EQ(back.nDomain, 2);
    EXPECT_STREQ(back.VoiceID, voice);
    // Four served connections show that the stores really asked the server and did not just change
    // local values.
    ASSERT_TRUE(server.WaitServed(4));
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

TEST(ExportedRemote, UnreachableServer) {
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    // Vela_Init succeeds with nothing listening; the failure first shows in the queries.
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(ClosedPort()).c_str()), ERR_NONE);
    // An unreachable server gives -1 for the voice count but 0 for the language count.
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceCount)(), -1);
    EXPECT_EQ(VELA_FN(h, Vela_GetLangCount)(), 0);
    VelaVoiceAttribute a;
    EXPECT_EQ(VELA_FN(h, Vela_GetVoiceAttribute)(0, &a), ERR_CONNECT);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    // Starting a session does not connect either, so the error comes from the first
    // Vela_SessionGetData.
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("Hello", &id, 0, nullptr, PLAYMODE_PULL, &bits, &rate), ERR_NONE);
    void *data = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, nullptr, nullptr), ERR_CONNECT);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);  // never opened: nothing to close
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    EXPECT_NE(h.LogMessages().find("Socket Error: Connect error #"), std::string::npos);
}

TEST(ExportedRemote, PulledSessionOverTheWire) {
    Bytes audio(300);
    // The values wrap at 256, so index 86 holds 258 - 256 = 2. A shifted or cut block would not
    // compare equal.
    for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<uint8_t>(i * 3);
    Script script = SessionOpening();
    // The reply carries one insert record, whose middle number 5 comes back as dwInfoValue, and
    // the read count 2 that Vela_SessionGetReadBytes reports.
    script.push_back(Send(DataReply(audio, {{0, 5, 10}}, 2)));
    script.push_back(Send(EndReply(0xA0050001u)));
    // Keeps reading until the library closes the connection, so the requests sent after the audio
    // are recorded too.
    script.push_back(ReadToEnd());
    ScriptServer server({script});
    LibHarness h(Cfg());
    ASSERT_TRUE(h.loaded());
    ASSERT_EQ(VELA_FN(h, Vela_Init)(Path(server.port()).c_str()), ERR_NONE);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)("Hello", &id, 8, nullptr, PLAYMODE_PULL, &bits, &rate), ERR_NONE);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(rate, 16000);
    void *data = nullptr;
    uint32_t len = 0;
    InsertInfo *info = nullptr;
    int32_t nInfo = 0;
    // The first call delivers the whole block with ERR_MORETEXT; the second meets the end reply
    // and gives ERR_NONE with length 0.
    ASSERT_EQ(VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, &info, &nInfo), ERR_MORETEXT);
    ASSERT_EQ(len, 300u);
    EXPECT_EQ(0, memcmp(data, audio.data(), 300));
    ASSERT_EQ(nInfo, 1);
    EXPECT_EQ(info[0].dwInfoValue, 5u);
    uint32_t read = 0;
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetReadBytes)(id, &read), ERR_NONE);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(VELA_FN(h, Vela_SessionGetData)(id, 1, &data, &len, 0, &info, &nInfo), ERR_NONE);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
    // The requests are looked at only once the server has finished with the connection.
    ASSERT_TRUE(server.WaitServed(1));
    const auto req = server.requests(0);
    ASSERT_EQ(req.size(), 4u);
    // The format 8 asked for in Vela_SessionStart travels at offset 104 of the first request, as
    // two bytes, high byte first.
    EXPECT_EQ(GetBE16(req[0], 104), 8);
    // A request's code is the four-byte number at offset 4.
    EXPECT_EQ(GetBE32(req[2], 4), 0x1003u);
    EXPECT_EQ(GetBE32(req[3], 4), 0x1100u);
}

}  // namespace
}  // namespace vela_test
