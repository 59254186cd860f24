// The blocking socket's framed receives against the scripted server: bytes
// beyond a header kept, buffer growth, the peer closing, the idle limit, and
// the exception's text.
#include "remote/blocking_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "remote_fixture.h"

namespace {

using namespace vela_test;
using vela::COSBlockingSocket;

// Drives COSBlockingSocket over a real loopback connection and checks its return values, its
// buffer and its log. A test scripts the server with one list of steps for each connection, calls
// Open, then receives a 12-byte header and the body behind it, as the protocol does. The same
// socket is closed and opened again to reach the server's next list. The tests outside the fixture
// cover the exception's text, a refused connection and address parsing.
class BlockingSocketTest : public RemoteFixture {
protected:
    // A socket connected to the server, with the given idle limit in minutes.
    void Open(const ScriptServer &server, uint32_t idleMinutes) {
        sockaddr_in addr;
        ASSERT_TRUE(vela::MakeServerAddress("127.0.0.1", server.port(), &addr));
        sock_.Create(1);
        sock_.Connect(addr);
        // The buffer starts at 1024 bytes, which the growth test exceeds. Close releases it, so it
        // is allocated again for each connection.
        ASSERT_TRUE(sock_.AllocRecvBuffer(1024, idleMinutes));
    }
    void TearDown() override {
        // The socket goes before the base fixture's own cleanup.
        sock_.Close();
        RemoteFixture::TearDown();
    }
    COSBlockingSocket sock_;
};

TEST_F(BlockingSocketTest, BytesBeyondAHeaderWaitForTheNextReceive) {
    Bytes both = DataReply(Bytes(40, 0x61));
    const Bytes second = ConnectReply(7);
    both.insert(both.end(), second.begin(), second.end());
    // One Send carries both replies, so a single receive can bring in more than the header asked
    // for. The pause keeps the connection open meanwhile.
    ScriptServer server({{Send(both), Pause(300)}});
    Open(server, 1);

    char head[12];
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    // The reads below take 64, 12 and 4 bytes, so 80 are left here and none at the end.
    EXPECT_EQ(sock_.Buffered(), static_cast<int32_t>(both.size()) - 12);
    std::vector<char> body(64);
    ASSERT_EQ(sock_.VelaRecvBody(body.data(), 64), 64);
    // The audio starts 24 bytes into the body: 24 + 40 makes the 64 read.
    EXPECT_EQ(body[24], 'a');
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    ASSERT_EQ(sock_.VelaRecvBody(body.data(), 4), 4);
    // The 7 is sent high byte first, so it lands in the last of the four bytes.
    EXPECT_EQ(body[3], 7);
    EXPECT_EQ(sock_.Buffered(), 0);
}

TEST_F(BlockingSocketTest, ALongBodyGrowsTheBufferForGood) {
    Bytes big = DataReply(Bytes(3000, 0x33));
    ScriptServer server({{Send(big), Pause(300)}});
    Open(server, 1);
    char head[12];
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    std::vector<char> body(big.size() - 12);
    ASSERT_EQ(sock_.VelaRecvBody(body.data(), static_cast<int32_t>(body.size())), static_cast<int32_t>(body.size()));
    // The buffer grows to exactly the body's length and keeps that size after the receive.
    EXPECT_EQ(sock_.Capacity(), static_cast<int32_t>(body.size()));
    EXPECT_EQ(body.back(), 0x33);
}

TEST_F(BlockingSocketTest, PeerClosingGivesMinus4InAHeaderAndMinus1InABody) {
    // Neither list ends in a pause, so the server closes early: after 5 of the 12 header bytes,
    // then with 8 of the 100 body bytes delivered.
    ScriptServer server({{Send(Bytes(5, 1))}, {Send(Bytes(20, 1))}});
    Open(server, 1);
    char head[12];
    EXPECT_EQ(sock_.VelaRecvHdr(head, 12, 12), -4);
    sock_.Close();
    Open(server, 1);
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    char body[100];
    EXPECT_EQ(sock_.VelaRecvBody(body, 100), -1);
}

TEST_F(BlockingSocketTest, SilenceBeyondTheIdleLimitTimesOut) {
    // Sends the socket's messages to the log that Log() reads.
    vela::SetDefaultLog(&vela::LibraryLog());
    Bytes headOnly = Header(0x4003, 100);
    // The header announces 100 bytes but only 12 are sent, so the body receive waits for the other
    // 88.
    headOnly.resize(12);
    // The pauses must outlast the idle limits, or the closing connection would give -4 or -1
    // instead of -3.
    ScriptServer server({{Pause(1500)}, {Send(headOnly), Pause(1500)}});
    Open(server, 2);  // two test "minutes"
    char head[12];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sock_.VelaRecvHdr(head, 12, 12), -3);
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * kTestIdleMinute);
    sock_.Close();
    Open(server, 1);
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    char body[88];
    EXPECT_EQ(sock_.VelaRecvBody(body, 88), -3);
    const std::string log = Log();
    EXPECT_NE(log.find("[COSBlockingSocket|VelaRecvHdr][ SelectReadSocket() function run error,"
                       "(E_BLOCK_SOCK_TIMEOUT) .]"),
              std::string::npos);
    EXPECT_NE(log.find("[COSBlockingSocket|VelaRecvBody][ SelectReadSocket() function run error,"
                       "(E_BLOCK_SOCK_TIMEOUT) .]"),
              std::string::npos);
}

// A raised cancel flag ends a wait that finds no data (forced shutdown,
// -2), with or without an idle limit; data that arrives is still taken.
TEST_F(BlockingSocketTest, RaisedCancelFlagEndsAnIdleWait) {
    vela::SetDefaultLog(&vela::LibraryLog());
    Bytes headOnly = Header(0x4003, 100);
    headOnly.resize(12);
    ScriptServer server({{Send(headOnly), Pause(5000)}, {Pause(5000)}});
    // The flag is up from the start, yet the first header is still received: data comes before the
    // flag.
    std::atomic<int32_t> cancel{1};
    Open(server, 0);  // no idle limit
    sock_.SetCancelFlag(&cancel);
    char head[12];
    ASSERT_EQ(sock_.VelaRecvHdr(head, 12, 12), 12);
    char body[88];
    EXPECT_EQ(sock_.VelaRecvBody(body, 88), -2);
    sock_.Close();
    // The limit is far longer than the test, so only the flag can end this wait.
    Open(server, 100);
    sock_.SetCancelFlag(&cancel);
    EXPECT_EQ(sock_.VelaRecvHdr(head, 12, 12), -2);
    sock_.Close();  // the server's pause ends with the connection
    // The text must match exactly: this message has two spaces before the function name, the
    // timeout messages one.
    EXPECT_EQ(CountLog("[COSBlockingSocket|VelaRecvHdr][  SelectReadSocket() function run error,"
                       "(E_BLOCK_SOCK_FORCEDOWN) .]"),
              2);
}

TEST_F(BlockingSocketTest, BadArguments) {
    // This socket is never created or connected, so nothing here reaches a server.
    COSBlockingSocket s;
    char buf[16];
    EXPECT_EQ(s.VelaRecvHdr(buf, 8, 12), -1);
    EXPECT_EQ(s.VelaRecvHdr(buf, 12, 0), -1);
    EXPECT_EQ(s.VelaRecvBody(buf, -1), -1);
    s.Close();  // releases the buffer
    // The same arguments succeed on an open socket.
    EXPECT_EQ(s.VelaRecvHdr(buf, 12, 12), -1);
}

TEST(BlockingSocketException, MessageShowsTheErrorNumberWhenThereIsOne) {
    char text[64];
    vela::CBlockingSocketException("Connect", 0).GetErrorMessage(text, sizeof text);
    EXPECT_STREQ(text, "Connect error");
    vela::CBlockingSocketException("Connect", 111).GetErrorMessage(text, sizeof text);
    EXPECT_STREQ(text, "Connect error #111");
    // Six bytes hold five characters and the terminator, so the text is cut rather than overrun.
    vela::CBlockingSocketException("Send", 32).GetErrorMessage(text, 6);
    EXPECT_STREQ(text, "Send ");
}

TEST(BlockingSocketException, ConnectToAClosedPortThrows) {
    COSBlockingSocket s;
    sockaddr_in addr;
    ASSERT_TRUE(vela::MakeServerAddress("127.0.0.1", ClosedPort(), &addr));
    s.Create(1);
    try {
        s.Connect(addr);
        FAIL() << "connected";
    } catch (const vela::CBlockingSocketException &e) {
        EXPECT_STREQ(e.Cause(), "Connect");
        // The system's error number is not pinned, only that there is one.
        EXPECT_NE(e.ErrorNumber(), 0);
    }
    s.Close();
}

TEST(ServerAddress, DottedDecimalOnly) {
    sockaddr_in a;
    EXPECT_TRUE(vela::MakeServerAddress("010.0.0.1", 80, &a));
    // A leading zero does not mean octal: 010 is read as ten, so the first byte is 0x0A and not
    // 0x08.
    EXPECT_EQ(ntohl(a.sin_addr.s_addr), 0x0A000001u);
    EXPECT_EQ(ntohs(a.sin_port), 80);
    for (const char *bad : {"1.2.3", "1.2.3.4.5", "256.1.1.1", "1..2.3", "a.b.c.d", "1.2.3.4 ", "", "1234.1.1.1"})
        EXPECT_FALSE(vela::MakeServerAddress(bad, 80, &a)) << bad;
}

}  // namespace
