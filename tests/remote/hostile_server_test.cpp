// A hostile server: huge lengths, lying block fields, endless streams,
// garbage and silence. The client must refuse each with an error, allocate
// nothing beyond what the command can carry, and never wait past the idle
// limit.
#include <gtest/gtest.h>

#include <chrono>

#include "remote/remote_queries.h"
#include "remote/remote_session.h"
#include "remote_fixture.h"

namespace {

using namespace vela_test;
using Clock = std::chrono::steady_clock;

class HostileServer : public RemoteFixture {
protected:
    void TearDown() override {
        vela::RemoteSessionClose(remote_);
        RemoteFixture::TearDown();
    }
    int32_t Next(uint32_t cap = 4096) {
        buf_.assign(cap, 0);
        len_ = cap;
        InsertInfo info[4];
        int32_t nInfo = 4;
        uint32_t pos = 0;
        remote_.server = server_;  // as the backend gives it to a session it opens
        return vela::RemoteGetData(remote_, "text", config_, 0, &pos, buf_.data(), &len_, info, &nInfo);
    }
    // Receive buffer of the session's connection (bytes).
    int32_t ConnectionBuffer() const { return remote_.pRemoteConn ? remote_.pRemoteConn->Capacity() : 0; }

    VelaConfig config_ = vela::DefaultConfig();
    vela::RemoteSession remote_;
    std::vector<uint8_t> buf_;
    uint32_t len_ = 0;
};

TEST_F(HostileServer, BlockLengthsBeyondWhatABlockCanCarryAreRefused) {
    const uint32_t cap = 4096;
    const uint32_t limit = vela::MaxDataReplyLen(cap);
    EXPECT_EQ(limit, 36u + cap + 12u * 32767u);
    for (uint32_t len : {limit + 1, 0x7FFFFFFFu, 0xFFFFFFF0u}) {
        SCOPED_TRACE(len);
        Bytes head = Header(0x4003, 12);
        PutBE32(head, 8, len);
        ScriptServer server({With(SessionOpening(), {Send(head), Garbage(300)})});
        UseServer(server);
        EXPECT_EQ(Next(cap), ERR_RECEIVE);
        EXPECT_LE(ConnectionBuffer(), 1024);  // nothing grown for it
        vela::RemoteSessionClose(remote_);
    }
}

TEST_F(HostileServer, BlockFieldsThatReachPastThePacketAreRefused) {
    Bytes lying = DataReply(Bytes(64, 1));
    PutBE32(lying, 24, 0xFFFFFF00u);  // audio length far beyond the packet
    Bytes records = DataReply(Bytes(64, 1));
    PutBE32(records, 28, 1000);       // records beyond it
    Bytes tiny = Header(0x4003, 20);  // shorter than a block's fixed part
    for (const Bytes &reply : {lying, records, tiny}) {
        ScriptServer server({With(SessionOpening(), {Send(reply), ReadToEnd()})});
        UseServer(server);
        EXPECT_EQ(Next(), ERR_RECEIVE);
        EXPECT_EQ(len_, 0u);
        vela::RemoteSessionClose(remote_);
    }
}

TEST_F(HostileServer, GarbageAndEndlessStreamsEndInAnError) {
    // Garbage instead of the connect reply, and instead of a block.
    ScriptServer first({{Garbage(2000)}});
    UseServer(first);
    const auto start = Clock::now();
    EXPECT_EQ(Next(), ERR_RECEIVE);
    ScriptServer second({With(SessionOpening(), {Garbage(2000)})});
    UseServer(second);
    EXPECT_EQ(Next(), ERR_RECEIVE);
    EXPECT_LE(ConnectionBuffer(), 1024);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

TEST_F(HostileServer, AStreamOfWellFormedButEndlessAudioIsReadBlockByBlock) {
    // A valid header that announces the largest block allowed, then more
    // bytes than announced: the client takes exactly one block per request.
    const uint32_t cap = 1000;
    Bytes block = DataReply(Bytes(cap, 7));
    Bytes stream;
    for (int i = 0; i < 50; ++i) stream.insert(stream.end(), block.begin(), block.end());
    ScriptServer server({With(SessionOpening(), {Send(stream), ReadToEnd()})});
    UseServer(server);
    for (int i = 0; i < 50; ++i) ASSERT_EQ(Next(cap), ERR_MORETEXT) << i;
    EXPECT_LE(ConnectionBuffer(), static_cast<int32_t>(block.size()));
}

TEST_F(HostileServer, SilenceEndsAtTheIdleLimit) {
    vela::G().config.nIdleTime = 2;  // two test "minutes"
    const auto limit = 2 * kTestIdleMinute;
    Bytes headOnly = DataReply(Bytes(100));
    headOnly.resize(40);  // the body stops half-way
    const Script scripts[] = {
        {Pause(3000)},                                          // no connect reply
        With(SessionOpening(), {Pause(3000)}),                  // no block
        With(SessionOpening(), {Send(headOnly), Pause(3000)}),  // a block cut short
    };
    for (const Script &script : scripts) {
        ScriptServer server({script});
        UseServer(server);
        const auto start = Clock::now();
        EXPECT_EQ(Next(), ERR_RECEIVE);
        const auto took = Clock::now() - start;
        EXPECT_GE(took, limit);
        EXPECT_LT(took, limit + std::chrono::seconds(2));
        vela::RemoteSessionClose(remote_);
    }
}

TEST_F(HostileServer, QueryRepliesLongerThanTheirRecordAreRefused) {
    Bytes huge = Header(0x4012, 12);
    PutBE32(huge, 8, 0x7FFFFFF0u);
    Bytes longer = Header(0x4011, 17);
    Bytes hugeConnect = Header(0x4000, 12);
    PutBE32(hugeConnect, 8, 0x40000000u);
    ScriptServer server({{Send(ConnectReply()), Read(), Send(huge), Garbage(300)},
                         {Send(ConnectReply()), Read(), Send(longer), ReadToEnd()},
                         {Send(hugeConnect), Garbage(300)}});
    UseServer(server);
    VelaVoiceAttribute a{};
    EXPECT_EQ(vela::RemoteGetVoiceAttribute(server_, 0, &a), ERR_RECEIVE);
    EXPECT_EQ(vela::RemoteGetVoiceCount(server_), -1);
    EXPECT_EQ(vela::RemoteGetLangCount(server_), 0);  // connect reply far too long
}

}  // namespace
