// Remote sessions against the scripted server: the lazy opening with the
// settings and the text, the block stream with its end codes, the automatic
// reconnect, and the close.
#include <gtest/gtest.h>

#include <cstring>

#include "remote/remote_session.h"
#include "remote_fixture.h"
#include "api/inner.h"

namespace {

using namespace vela_test;

// The values count up from seed and wrap at 256, so block content depends only on seed and index.
// A shorter run is a prefix of a longer one with the same seed: Audio(4096, 0) equals the first
// 4096 bytes of Audio(6000, 0), which the clipping tests rely on.
Bytes Audio(size_t n, uint8_t seed) {
    Bytes a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(seed + i);
    return a;
}

// Holds one remote session together with the caller's side of a block request. remote_ and pos_
// carry over from one Next() to the next, so successive calls walk through one stream, while the
// buffer, the record array and both capacities are set afresh each time.
class RemoteSessionTest : public RemoteFixture {
protected:
    void SetUp() override {
        RemoteFixture::SetUp();
        // A copy, so a test can change bAutoReconnect or nCodePage without touching the global
        // configuration.
        config_ = vela::G().config;
        config_.nCodePage = 936;
    }
    void TearDown() override {
        // Runs even when a failed assertion has cut the test short. The test's own ScriptServer is
        // already destroyed by then, so a test that checks the stop and bye packets has to close
        // the session in its body.
        vela::RemoteSessionClose(remote_);
        RemoteFixture::TearDown();
    }

    // One block request with a buffer of cap bytes and room for infoCap records.
    int32_t Next(uint32_t cap = 4096, int32_t infoCap = 8) {
        // Zeroing the whole buffer keeps bytes of an earlier block from satisfying a later
        // comparison.
        buf_.assign(cap, 0);
        // In and out: the capacity goes in, the number of bytes delivered comes back. nInfo_ works
        // the same way for the records.
        len_ = cap;
        info_.assign(static_cast<size_t>(infoCap), InsertInfo{});
        nInfo_ = infoCap;
        remote_.server = server_;  // as the backend gives it to a session it opens
        // The constant 8 is the format, which the first test finds again in the settings packet at
        // offset 104. pos_ is deliberately not reset, so a test can see that a request without a
        // block leaves it alone.
        return vela::RemoteGetData(remote_, text_, config_, 8, &pos_, buf_.data(), &len_, info_.data(), &nInfo_);
    }
    // Needs len_ to be no larger than the buffer of the last Next().
    Bytes Got() const { return Bytes(buf_.begin(), buf_.begin() + len_); }

    const char *text_ = "Hello";
    VelaConfig config_{};
    vela::RemoteSession remote_;
    std::vector<uint8_t> buf_;
    uint32_t len_ = 0;
    uint32_t pos_ = 0;
    std::vector<InsertInfo> info_;
    int32_t nInfo_ = 0;
};

TEST_F(RemoteSessionTest, OpensLazilyStreamsBlocksAndCloses) {
    // Each record is type, value, offset, and the number after the records is the read position:
    // the first block must give value 42 at offset 10 and move pos_ to 3.
    ScriptServer server(
        {With(SessionOpening(), {Send(DataReply(Audio(100, 1), {{1, 42, 10}}, 3)), Send(DataReply(Audio(50, 9), {}, 5)),
                                 Send(EndReply(0xA0050001u)), ReadToEnd()})});
    UseServer(server);
    EXPECT_EQ(server.accepted(), 0);
    ASSERT_EQ(Next(), ERR_MORETEXT);
    EXPECT_EQ(remote_.bRemoteOpen, 1);
    EXPECT_EQ(Got(), Audio(100, 1));
    EXPECT_EQ(pos_, 3u);
    ASSERT_EQ(nInfo_, 1);
    EXPECT_EQ(info_[0].dwInfoValue, 42u);
    EXPECT_EQ(info_[0].dwInfoOffset, 10u);
    ASSERT_EQ(Next(), ERR_MORETEXT);
    EXPECT_EQ(Got(), Audio(50, 9));
    EXPECT_EQ(nInfo_, 0);
    EXPECT_EQ(pos_, 5u);
    EXPECT_EQ(Next(), ERR_NONE);  // 0xA0050001 ends like 0
    EXPECT_EQ(len_, 0u);
    EXPECT_EQ(pos_, 5u);  // no block: the position stays
    EXPECT_EQ(vela::RemoteSessionClose(remote_), ERR_NONE);
    EXPECT_EQ(remote_.bRemoteOpen, 0);
    EXPECT_FALSE(remote_.pRemoteConn);

    // The script's ReadToEnd lasts until the client closes, so this wait must follow the close.
    // Only then is the list of requests complete.
    ASSERT_TRUE(server.WaitServed(1));
    const auto req = server.requests(0);
    ASSERT_EQ(req.size(), 4u);
    EXPECT_EQ(GetBE32(req[0], 4), 0x1010u);
    EXPECT_EQ(GetBE16(req[0], 14), 936);
    EXPECT_EQ(GetBE16(req[0], 104), 8);  // nFormat
    EXPECT_EQ(GetBE32(req[1], 4), 0x1015u);
    // 16 bytes before the text plus the 5 of "Hello"; no terminating zero is sent.
    EXPECT_EQ(req[1].size(), 21u);
    EXPECT_EQ(std::string(req[1].begin() + 16, req[1].end()), "Hello");
    EXPECT_EQ(GetBE32(req[2], 4), 0x1003u);  // CMD_STOP
    EXPECT_EQ(GetBE32(req[3], 4), 0x1100u);  // CMD_BYE
}

TEST_F(RemoteSessionTest, EndAndReplyCodes) {
    // The body holds code 0, so it is the command alone that makes the block request fail with
    // ERR_RECEIVE.
    Bytes unknown = CodeReply(0x4011, 0);
    const struct {
        Bytes reply;
        int32_t result;
    } cases[] = {
        {EndReply(0), ERR_NONE},
        {EndReply(0xA003001Bu), ERR_INVALIDPARAM},
        {EndReply(0xA0040001u), ERR_SYNTEXT},
        {Header(0x4100, 20), ERR_SERVERSHUTDOWN},
        {Header(0x4101, 12), ERR_OUTOFTIME},
        {unknown, ERR_RECEIVE},
    };
    // Each case has its own server but shares remote_. The close at the end of a round is what
    // makes the next Next() open a new connection.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        ScriptServer server({With(SessionOpening(), {Send(c.reply), ReadToEnd()})});
        UseServer(server);
        EXPECT_EQ(Next(), c.result);
        EXPECT_EQ(len_, 0u);
        EXPECT_EQ(vela::RemoteSessionClose(remote_), ERR_NONE);
    }
}

TEST_F(RemoteSessionTest, AudioIsClippedToTheCallersCapacity) {
    // Three records meet room for two, and 6000 bytes of audio meet a buffer of 4096. The call
    // still counts as a delivered block, with both counts cut to what fits.
    std::vector<InfoRecord> info = {{0, 1, 0}, {1, 2, 100}, {0, 3, 5000}};
    ScriptServer server({With(SessionOpening(), {Send(DataReply(Audio(6000, 0), info, 77)), ReadToEnd()})});
    UseServer(server);
    ASSERT_EQ(Next(4096, 2), ERR_MORETEXT);
    EXPECT_EQ(len_, 4096u);
    EXPECT_EQ(Got(), Audio(4096, 0));
    ASSERT_EQ(nInfo_, 2);
    EXPECT_EQ(info_[1].dwInfoValue, 2u);
    EXPECT_EQ(info_[1].dwInfoOffset, 100u);
}

TEST_F(RemoteSessionTest, SettingsRefused) {
    Bytes longReply = CodeReply(0x4001, 0);
    longReply.resize(20);
    // The length field is raised to match the 20 bytes, so the packet is consistent in itself and
    // its code is 0. Only a size other than the 16 bytes of a code reply is left to cause
    // ERR_RECEIVE.
    PutBE32(longReply, 8, 20);
    const struct {
        Bytes reply;
        int32_t result;
    } cases[] = {{CodeReply(0x4001, 5), ERR_SERVERCONFIG},
                 {longReply, ERR_RECEIVE},
                 {Header(0x4100, 12), ERR_SERVERSHUTDOWN},
                 {Header(0x4101, 16), ERR_OUTOFTIME},
                 {Header(0x4001, 5000), ERR_RECEIVE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        // The end reply queued behind the refusal is a trap: a client that read on regardless
        // would come upon a normal end and return ERR_NONE.
        ScriptServer server({{Send(ConnectReply()), Read(), Send(c.reply), Send(EndReply()), ReadToEnd()}});
        UseServer(server);
        EXPECT_EQ(Next(), c.result);
        EXPECT_EQ(remote_.bRemoteOpen, 1);  // the connection stands
        EXPECT_EQ(vela::RemoteSessionClose(remote_), ERR_NONE);
    }
}

TEST_F(RemoteSessionTest, WithoutAutoReconnectADropIsReturned) {
    // The second script offers a complete opening, so a client that did reconnect would succeed.
    // The accepted count of 1 shows that it never tried.
    ScriptServer server(
        {With(SessionOpening(), {Send(DataReply(Audio(10, 1))), CloseNow()}), With(SessionOpening(), {ReadToEnd()})});
    UseServer(server);
    ASSERT_EQ(Next(), ERR_MORETEXT);
    EXPECT_EQ(Next(), ERR_RECEIVE);
    EXPECT_EQ(server.accepted(), 1);
    vela::RemoteSessionClose(remote_);  // the stop may or may not reach the socket of a server gone
    EXPECT_EQ(remote_.bRemoteOpen, 0);
    EXPECT_FALSE(remote_.pRemoteConn);
}

TEST_F(RemoteSessionTest, AutoReconnectStartsTheTextAgainFromItsFirstBlock) {
    config_.bAutoReconnect = 1;
    ScriptServer server(
        {With(SessionOpening(), {Send(DataReply(Audio(10, 1), {}, 4)), CloseNow()}),
         With(SessionOpening(), {Send(DataReply(Audio(10, 1), {}, 4)), Send(DataReply(Audio(10, 50), {}, 5)),
                                 Send(EndReply()), ReadToEnd()})});
    UseServer(server);
    ASSERT_EQ(Next(), ERR_MORETEXT);
    // This request meets the closed connection, opens the second one and returns that one's first
    // block, all in one call. The caller therefore gets the same audio twice and pos_ is 4 again.
    ASSERT_EQ(Next(), ERR_MORETEXT);
    EXPECT_EQ(Got(), Audio(10, 1));  // the first block of the text once more
    EXPECT_EQ(pos_, 4u);
    ASSERT_EQ(Next(), ERR_MORETEXT);
    EXPECT_EQ(Got(), Audio(10, 50));
    EXPECT_EQ(Next(), ERR_NONE);
    EXPECT_EQ(vela::RemoteSessionClose(remote_), ERR_NONE);
    ASSERT_TRUE(server.WaitServed(2));
    const auto first = server.requests(0);
    const auto second = server.requests(1);
    ASSERT_GE(first.size(), 2u);
    ASSERT_GE(second.size(), 2u);
    EXPECT_EQ(first[0], second[0]);  // same settings
    EXPECT_EQ(first[1], second[1]);  // the whole text again
}

TEST_F(RemoteSessionTest, RefusedConnectionIsTriedOnceMoreWithAutoReconnect) {
    // The setting doubles as the number of extra attempts: 0 gives one connection, 1 gives two.
    // Both rounds end with the refusal and a session that is not open, so no close is needed
    // between them.
    for (uint32_t autoReconnect : {0u, 1u}) {
        SCOPED_TRACE(autoReconnect);
        config_.bAutoReconnect = autoReconnect;
        ScriptServer server({{Send(ConnectReply(0xA0020001u))}, {Send(ConnectReply(0xA0020001u))}});
        UseServer(server);
        EXPECT_EQ(Next(), ERR_SERVERREFUSED);
        EXPECT_EQ(remote_.bRemoteOpen, 0);
        ASSERT_TRUE(server.WaitServed(static_cast<int>(autoReconnect) + 1));
        EXPECT_EQ(server.accepted(), static_cast<int>(autoReconnect) + 1);
    }
}

TEST_F(RemoteSessionTest, CloseOfANeverOpenedSessionSendsNothing) {
    // Even without scripts the server listens and counts connections, so an attempt by the close
    // would show up in accepted().
    ScriptServer server;
    UseServer(server);
    EXPECT_EQ(vela::RemoteSessionClose(remote_), ERR_NONE);
    EXPECT_EQ(server.accepted(), 0);
}

TEST_F(RemoteSessionTest, WideTextTravelsAsItsUnits) {
    const char16_t wide[] = u"Hi\u4F60";
    // The code page has to tell the session that these are 16-bit units. Measured as a byte string
    // on a little-endian machine, the text would end after the "H", whose second byte is zero.
    text_ = reinterpret_cast<const char *>(wide);
    config_.nCodePage = 1200;
    ScriptServer server({With(SessionOpening(), {Send(EndReply()), ReadToEnd()})});
    UseServer(server);
    EXPECT_EQ(Next(), ERR_NONE);
    vela::RemoteSessionClose(remote_);
    ASSERT_TRUE(server.WaitServed(1));
    const Bytes textPacket = server.requests(0).at(1);
    // Three units make 6 bytes, and 16 + 6 = 22. The comparison with the array in memory shows
    // that the units are not swapped, unlike the big-endian length at offset 12.
    EXPECT_EQ(textPacket.size(), 22u);
    EXPECT_EQ(GetBE32(textPacket, 12), 6u);
    EXPECT_EQ(0, memcmp(&textPacket[16], wide, 6));
}

// Sessions made by the session calls in remote mode reach the server through
// the driver, with the session's buffer as the capacity.
TEST_F(RemoteSessionTest, SessionCallsInRemoteMode) {
    // This test passes its own configuration to the session calls and leaves the fixture's remote_
    // unopened.
    VelaConfig c = vela::G().config;
    c.nVoiceBufSize = 4;  // 4096-byte buffers
    c.nCodePage = 936;
    ScriptServer server(
        {With(SessionOpening(), {Send(DataReply(Audio(6000, 3), {{0, 1, 2}}, 9)), Send(EndReply()), ReadToEnd()})});
    UseServer(server);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(vela::inner::SessionStart("Hello", &id, 0, &c, PLAYMODE_PULL, &bits, &rate), ERR_NONE);
    EXPECT_EQ(server.accepted(), 0);  // not before the first block request
    void *data = nullptr;
    uint32_t len = 0;
    InsertInfo *info = nullptr;
    int32_t nInfo = 0;
    ASSERT_EQ(vela::inner::SessionGetData(id, 0, &data, &len, 44, &info, &nInfo), ERR_MORETEXT);
    EXPECT_EQ(len, 4096u);
    EXPECT_EQ(0, memcmp(data, Audio(4096, 3).data(), 4096));  // from the buffer start: no reserve
    EXPECT_EQ(nInfo, 1);
    uint32_t read = 0;
    EXPECT_EQ(vela::inner::SessionGetReadBytes(id, &read), ERR_NONE);
    // The read position of the block reply, not a count of audio bytes.
    EXPECT_EQ(read, 9u);
    EXPECT_EQ(vela::inner::SessionGetData(id, 1, &data, &len, 0, nullptr, nullptr), ERR_NONE);
    EXPECT_EQ(vela::inner::SessionStop(id), ERR_NONE);
    ASSERT_TRUE(server.WaitServed(1));
    EXPECT_EQ(server.requests(0).size(), 4u);  // settings, text, stop, bye
}

}  // namespace
