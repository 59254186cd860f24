// The server's life as its clients see it: the stop and drain signals, a
// restart in the middle of a session, a worker that dies, the connection
// limit.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <memory>
#include <thread>

#include "server_client.h"

namespace vela_test {
namespace {

class ServerLifecycle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitAt(lib_, "127.0.0.1:1")); }
    void TearDown() override { VELA_FN(lib_, Vela_End)(); }
    // The library copy re-aimed at the server (its address is read at
    // Vela_Init).
    void Aim(const ServerProcess &s) {
        VELA_FN(lib_, Vela_End)();
        ASSERT_TRUE(InitAt(lib_, s.address()));
    }
    LibHarness lib_{RemoteCfg()};
};

// True when a connection to the port is refused (nothing listens).
bool Refused(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool refused = connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0;
    close(fd);
    return refused;
}

TEST_F(ServerLifecycle, SigtermEndsASessionWithShutdownAndExitsZero) {
    ServerProcess server;
    ASSERT_TRUE(server.started());
    Aim(server);
    Pull p(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(p.Next(), ERR_MORETEXT);
    ASSERT_EQ(ServerSessions(lib_), 1);
    server.Signal(SIGTERM);
    EXPECT_EQ(p.Rest(), ERR_SERVERSHUTDOWN);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.CountLog("ended by server shutdown"), 1) << server.Log();
}

TEST_F(ServerLifecycle, SigquitStopsAcceptingAndLetsEverySessionFinish) {
    ServerProcess server({}, 0, 2);
    ASSERT_TRUE(server.started());
    Aim(server);
    std::vector<std::unique_ptr<Pull>> pulls;
    for (int i = 0; i < 3; ++i) {
        pulls.push_back(std::make_unique<Pull>(lib_, LongText(), FORMAT_DEFAULT, Utf8Settings(lib_)));
        ASSERT_EQ(pulls.back()->Next(), ERR_MORETEXT);
    }
    server.Signal(SIGQUIT);
    ASSERT_TRUE(server.WaitForLog("draining:"));
    EXPECT_TRUE(Refused(server.port()));
    for (auto &p : pulls) {
        EXPECT_EQ(p->Rest(), ERR_NONE);
        EXPECT_EQ(p->Stop(), ERR_NONE);
    }
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.CountLog(": complete, format 0"), 3) << server.Log();
}

// What the agent port of the server says: its whole answer.
std::string Agent(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string got;
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        char buf[64];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return got;
}

// Behind a load balancer with an agent check the drain is told to the
// balancer, and the listening socket stays open (its health checks pass)
// until no connection is left.
TEST_F(ServerLifecycle, WithAnAgentPortTheDrainIsReportedAndTheSocketStaysOpen) {
    ServerProcess server({"--agent-port", "0"});
    ASSERT_TRUE(server.started());
    const std::string log = server.Log();
    const size_t at = log.find("agent on 127.0.0.1:");
    ASSERT_NE(at, std::string::npos);
    const uint16_t agent = static_cast<uint16_t>(atoi(log.c_str() + at + strlen("agent on 127.0.0.1:")));
    EXPECT_EQ(Agent(agent), "up ready\n");
    Aim(server);
    Pull p(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(p.Next(), ERR_MORETEXT);
    server.Signal(SIGQUIT);
    ASSERT_TRUE(server.WaitForLog("draining:"));
    EXPECT_EQ(Agent(agent), "drain\n");
    EXPECT_GT(VELA_FN(lib_, Vela_GetVoiceCount)(), 0);
    EXPECT_EQ(p.Rest(), ERR_NONE);
    EXPECT_EQ(p.Stop(), ERR_NONE);
    EXPECT_EQ(server.Wait(), 0);
    EXPECT_EQ(server.CountLog(": complete, format 0"), 1) << server.Log();
}

TEST_F(ServerLifecycle, AutoReconnectCompletesTheSessionAcrossARestart) {
    auto first = std::make_unique<ServerProcess>();
    ASSERT_TRUE(first->started());
    const uint16_t port = first->port();
    Aim(*first);
    Pull p(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_, true));
    ASSERT_EQ(p.Next(), ERR_MORETEXT);
    // Still streaming at the server: it has more than the buffers hold.
    ASSERT_EQ(ServerSessions(lib_), 1);
    // The first server dies with the session half sent; the next one takes
    // its port before the client notices.
    first->Signal(SIGKILL);
    first->Wait();
    first.reset();
    ServerProcess second({}, port);
    ASSERT_TRUE(second.started());
    EXPECT_EQ(p.Rest(), ERR_NONE);
    // The text was started again from its beginning on the second server.
    // (The server writes its line after sending the end block.)
    EXPECT_TRUE(second.WaitForLog(": complete, format 0")) << second.Log();
    Pull whole(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(whole.Rest(), ERR_NONE);
    EXPECT_GT(p.audio.size(), whole.audio.size());
}

TEST_F(ServerLifecycle, ADeadWorkerIsRestartedAndOnlyItsConnectionsAreLost) {
    ServerProcess server({}, 0, 2);
    ASSERT_TRUE(server.started());
    Aim(server);
    // The first connection goes to worker 1, the second to worker 2 (the
    // one with most room).
    Pull a(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(a.Next(), ERR_MORETEXT);
    Pull b(lib_, VeryLongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(b.Next(), ERR_MORETEXT);
    const pid_t dead = server.WorkerPid(1);
    ASSERT_GT(dead, 0);
    kill(dead, SIGKILL);
    ASSERT_TRUE(server.WaitForLog("worker 1: started", 2)) << server.Log();
    ASSERT_TRUE(server.WaitForLog(": ready,", 3)) << server.Log();
    EXPECT_NE(server.WorkerPid(1), dead);
    EXPECT_EQ(a.Rest(), ERR_RECEIVE);
    EXPECT_EQ(b.Rest(), ERR_NONE);
    Pull c(lib_, ShortText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    EXPECT_EQ(c.Rest(), ERR_NONE);
}

TEST_F(ServerLifecycle, ConnectionsBeyondTheLimitAreRefused) {
    ServerProcess server({"--max-connections", "2"});
    ASSERT_TRUE(server.started());
    Aim(server);
    Pull a(lib_, LongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    Pull b(lib_, LongText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    ASSERT_EQ(a.Next(), ERR_MORETEXT);
    ASSERT_EQ(b.Next(), ERR_MORETEXT);
    EXPECT_EQ(VELA_FN(lib_, Vela_GetVoiceCount)(), -1);
    Pull c(lib_, ShortText(), FORMAT_DEFAULT, Utf8Settings(lib_));
    EXPECT_EQ(c.Next(), ERR_SERVERREFUSED);
    EXPECT_EQ(a.Stop(), ERR_NONE);
    // Room again once the supervisor has heard that the connection went.
    ASSERT_TRUE(server.WaitForLog(" worker 1: ", 2)) << server.Log();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int32_t count = -1;
    while ((count = VELA_FN(lib_, Vela_GetVoiceCount)()) < 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace vela_test
