// A client of our own, not the library, that sends what no library sends:
// the server answers or closes that one connection, stays up and keeps
// serving well-formed clients. Packets are written byte by byte here,
// independently of the wire code.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server_process.h"

namespace vela_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends v most significant byte first, whatever the host's byte order: the shifts 24, 16, 8 and
// 0 turn 0x1015 into 00 00 10 15. s is signed so that it can pass below zero and end the loop.
void Be32(Bytes &b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}
// Reads b[at] to b[at + 3], so at + 4 must not exceed the size. Widening before the shift matters
// for the top byte: 0x80 or more, shifted by 24, does not fit an int.
uint32_t Be32At(const Bytes &b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Builds a bare header of 12 bytes. len counts the header itself, so 12 means no body, and it is
// written as given: a test can announce a body that it never sends.
Bytes Packet(uint32_t command, uint32_t len, uint32_t magic = 0x5A5A5A5A) {
    Bytes b;
    Be32(b, magic);
    Be32(b, command);
    Be32(b, len);
    return b;
}
// CMD_TEXT with its length field and the text.
Bytes Text(const std::string &text, uint32_t lengthField) {
    // 16 is the header plus the length field, so "hello" makes a packet of 21 bytes. This length
    // is true; only lengthField can disagree with the text.
    Bytes b = Packet(0x1015, static_cast<uint32_t>(16 + text.size()));
    Be32(b, lengthField);
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

constexpr uint32_t kRspConnect = 0x4000, kRspData = 0x4003, kRspVoiceCount = 0x4011, kRspOutOfTime = 0x4101;

// A raw client connection; every read waits for a state with a generous
// limit.
class Raw {
public:
    explicit Raw(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~Raw() { close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL turns a write to a connection the server has closed into a failed call; without
    // it SIGPIPE would end the whole test process.
    bool Send(const Bytes &b) { return send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size()); }
    // Exactly n bytes, or fewer when the server closes first.
    Bytes Read(size_t n, int limitMs = 20000) {
        Bytes got;
        while (got.size() < n) {
            pollfd p{fd_, POLLIN, 0};
            // limitMs bounds each wait for more bytes, not the whole read. A timeout and a close
            // look alike to the caller: both give a short result.
            if (poll(&p, 1, limitMs) <= 0) break;
            uint8_t buf[65536];
            const ssize_t r = recv(fd_, buf, std::min(sizeof buf, n - got.size()), 0);
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }
    // One whole packet (header and body); empty when the server closed.
    Bytes ReadPacket() {
        Bytes p = Read(12);
        if (p.size() < 12) return {};
        const uint32_t len = Be32At(p, 8);
        // The length counts the header, so a value below 12 would wrap in len - 12: 4 would ask
        // for 4294967288 bytes.
        if (len < 12 || len > (64u << 20)) return {};
        const Bytes body = Read(len - 12);
        if (body.size() != len - 12) return {};
        p.insert(p.end(), body.begin(), body.end());
        return p;
    }
    // The greeting's code, or -1.
    int64_t Greeting() {
        const Bytes p = ReadPacket();
        // The code follows the 12 header bytes. int64_t keeps a refusal such as 0xA0020001
        // positive and apart from -1.
        return p.size() == 16 && Be32At(p, 4) == kRspConnect ? int64_t{Be32At(p, 12)} : -1;
    }
    // True when the server closes the connection (after anything it sends).
    bool ClosedByServer() {
        // Drains what the server sent. An empty read ends the loop on a close and on silence
        // alike, so the poll below tells them apart: a closed socket is readable at once, a silent
        // one runs into the limit and gives false.
        for (;;) {
            const Bytes b = Read(65536);
            if (b.empty()) break;
        }
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        uint8_t c;
        return recv(fd_, &c, 1, 0) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// gtest builds a new fixture for each test, so each has a server of its own and inherits no
// connections.
class HostileClients : public ::testing::Test {
protected:
    // A well-formed client: greeting 0, a voice count above 0.
    ::testing::AssertionResult Serves() {
        if (!server_.running()) return ::testing::AssertionFailure() << "server gone";
        Raw c(server_.port());
        if (c.Greeting() != 0) return ::testing::AssertionFailure() << "no greeting";
        c.Send(Packet(0x1011, 12));
        const Bytes r = c.ReadPacket();
        if (r.size() != 16 || Be32At(r, 4) != kRspVoiceCount || Be32At(r, 12) == 0)
            return ::testing::AssertionFailure() << "no voice count";
        return ::testing::AssertionSuccess();
    }
    // The tests are built on these numbers: 16 places, texts up to 1000, packets up to 4096 and an
    // idle limit short enough to wait for.
    ServerProcess server_{
        {"--max-connections", "16", "--idle-timeout", "1", "--max-text", "1000", "--max-packet", "4096"}};
};

TEST_F(HostileClients, MalformedHeadersCloseOnlyTheirConnection) {
    ASSERT_TRUE(server_.started());
    struct Case {
        const char *what;
        Bytes bytes;
    };
    Bytes garbage(1 << 20);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    // Apart from the garbage, each case is only a header: a body it announces never follows, so
    // the server has to decide from the header. 4097 is one past --max-packet.
    const Case cases[] = {
        {"wrong magic", Packet(0x1011, 12, 0x41414141)},
        {"text of m_dwLen 0xFFFFFFFF", Packet(0x1015, 0xFFFFFFFFu)},
        {"query of m_dwLen 0xFFFFFFFF", Packet(0x1011, 0xFFFFFFFFu)},
        {"settings of m_dwLen 0xFFFFFFFF", Packet(0x1010, 0xFFFFFFFFu)},
        {"m_dwLen 0", Packet(0x1011, 0)},
        {"settings cut short", Packet(0x1010, 20)},
        {"text beyond the packet limit", Packet(0x1015, 4097)},
        {"unknown command", Packet(0x7777, 12)},
        {"garbage", garbage},
    };
    for (const Case &c : cases) {
        Raw r(server_.port());
        ASSERT_EQ(r.Greeting(), 0) << c.what;
        r.Send(c.bytes);
        EXPECT_TRUE(r.ClosedByServer()) << c.what;
        EXPECT_TRUE(Serves()) << c.what;
    }
}

TEST_F(HostileClients, TextsBeyondTheLimitAreAnsweredAndTheConnectionGoesOn) {
    ASSERT_TRUE(server_.started());
    struct Case {
        const char *what;
        Bytes bytes;
    };
    // All three packets state their true packet length, so the server can find the start of the
    // next one. The first has 2016 bytes: within --max-packet, but its text is beyond --max-text.
    const Case cases[] = {
        {"text beyond the limit", Text(std::string(2000, 'a'), 2000)},
        {"length field beyond the packet", Text("hello", 4000)},
        {"length field short of the packet", Text("hello", 2)},
    };
    for (const Case &c : cases) {
        Raw r(server_.port());
        ASSERT_EQ(r.Greeting(), 0) << c.what;
        r.Send(c.bytes);
        const Bytes end = r.ReadPacket();
        // 12 header bytes and 24 of body, with the result at offset 12 and the audio length at 24.
        // No audio marks the end block, here with the result 0xA003001B.
        ASSERT_EQ(end.size(), 36u) << c.what;
        EXPECT_EQ(Be32At(end, 4), kRspData) << c.what;
        EXPECT_EQ(Be32At(end, 12), 0xA0030000u | 27) << c.what;  // ERR_INVALIDPARAM
        EXPECT_EQ(Be32At(end, 24), 0u) << c.what;
        r.Send(Packet(0x1011, 12));
        EXPECT_EQ(Be32At(r.ReadPacket(), 4), kRspVoiceCount) << c.what;
    }
    EXPECT_TRUE(Serves());
}

TEST_F(HostileClients, HalfAHeaderThenSilenceIsTimedOut) {
    ASSERT_TRUE(server_.started());
    Raw r(server_.port());
    ASSERT_EQ(r.Greeting(), 0);
    const Bytes half = Packet(0x1011, 12);
    // The magic and half of the command: too little to act on, so only the idle limit ends the
    // server's wait.
    r.Send(Bytes(half.begin(), half.begin() + 6));
    const Bytes notice = r.ReadPacket();
    ASSERT_EQ(notice.size(), 12u);
    EXPECT_EQ(Be32At(notice, 4), kRspOutOfTime);
    EXPECT_TRUE(r.ClosedByServer());
    EXPECT_TRUE(Serves());
}

TEST_F(HostileClients, AStalledReaderHoldsUpNoOtherSession) {
    ASSERT_TRUE(server_.started());
    Raw stalled(server_.port());
    ASSERT_EQ(stalled.Greeting(), 0);
    // About a minute of speech, never read.
    std::string text;
    while (text.size() < 950) text += "The quick brown fox jumps over the lazy dog. ";
    // 22 sentences of 45 characters make 990, just under the --max-text of 1000, so the text does
    // not fail on that limit.
    stalled.Send(Text(text, static_cast<uint32_t>(text.size())));
    // server_ runs a single worker, so both sessions share it, and a blocking write to the first
    // would starve the second.
    Raw other(server_.port());
    ASSERT_EQ(other.Greeting(), 0);
    other.Send(Text("Hello.", 6));
    size_t audio = 0;
    for (;;) {
        const Bytes p = other.ReadPacket();
        ASSERT_GE(p.size(), 36u);
        ASSERT_EQ(Be32At(p, 4), kRspData);
        if (Be32At(p, 24) == 0) {
            EXPECT_EQ(Be32At(p, 12), 0u);
            break;
        }
        audio += Be32At(p, 24);
    }
    EXPECT_GT(audio, 0u);
    // The stalled connection is given up after the idle limit.
    EXPECT_TRUE(server_.WaitForLog("idle time-out")) << server_.Log();
    EXPECT_TRUE(Serves());
}

TEST_F(HostileClients, ThousandsOfConnectionsBeyondTheLimitAreRefused) {
    ASSERT_TRUE(server_.started());
    // Holds the connections open while they are counted; one that closed would give its place to a
    // later one.
    std::vector<std::unique_ptr<Raw>> open;
    int admitted = 0, refused = 0;
    for (int i = 0; i < 200; ++i) {
        open.push_back(std::make_unique<Raw>(server_.port()));
        ASSERT_TRUE(open.back()->connected());
        const int64_t code = open.back()->Greeting();
        admitted += code == 0;
        refused += code == 0xA0020001;
    }
    EXPECT_EQ(admitted, 16);
    EXPECT_EQ(refused, 184);
    open.clear();
    // Connections that come and go, as fast as they can.
    for (int i = 0; i < 2000; ++i) {
        Raw r(server_.port());
        ASSERT_TRUE(r.connected()) << i;
    }
    // Every place is free again once the server has seen the closes.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::unique_ptr<Raw>> again;
    // The server learns of the closes with a delay, so early attempts may be refused. Those are
    // dropped and tried again; an admitted one is kept and holds its place.
    while (again.size() < 16 && std::chrono::steady_clock::now() < until) {
        auto r = std::make_unique<Raw>(server_.port());
        if (r->Greeting() == 0) again.push_back(std::move(r));
    }
    EXPECT_EQ(again.size(), 16u);
    again.clear();
    const auto until2 = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Serves() && std::chrono::steady_clock::now() < until2) {
    }
    EXPECT_TRUE(Serves());
}

}  // namespace
}  // namespace vela_test
