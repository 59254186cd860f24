// Fixture of the remote client tests: the library state pointed at a
// scripted server on 127.0.0.1, short idle and retry-pause units so that
// time-outs and retries take milliseconds, and the library log in a
// temporary file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "runtime/runtime.h"
#include "log/log_message.h"
#include "remote/blocking_socket.h"
#include "remote/connection.h"
#include "script_server.h"
#include "test_support.h"

namespace vela_test {

// One idle-limit "minute" in the tests.
constexpr std::chrono::milliseconds kTestIdleMinute{150};

class RemoteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logPath_ = dir_.file("vela.log");
        vela::LogInit(&vela::LibraryLog());
        vela::LogSetFileName(&vela::LibraryLog(), logPath_.c_str());
        vela::LogSetLevel(&vela::LibraryLog(), vela::MapLogLevel(3));
        vela::SetConfiguredLog(logPath_.c_str(), 3);
        vela::COSBlockingSocket::SetIdleMinute(kTestIdleMinute);
        vela::SetRetryPauseSecond(std::chrono::milliseconds(0));
        vela::Runtime &g = vela::G();
        g.config = vela::DefaultConfig();
        g.config.nIdleTime = 1;
        g.config.nTryTimes = 0;
        snprintf(g.szRemoteHost, sizeof g.szRemoteHost, "127.0.0.1");
        g.bRemote = 1;
        g.bInitialised = 1;
    }

    void TearDown() override {
        vela::G().bInitialised = 0;
        vela::G().bRemote = 0;
        vela::G().config = vela::DefaultConfig();
        vela::SetConfiguredLog("", 0);
        vela::COSBlockingSocket::SetIdleMinute(std::chrono::minutes(1));
        vela::SetRetryPauseSecond(std::chrono::seconds(1));
    }

    void UseServer(const ScriptServer &server) { vela::G().nRemotePort = server.port(); }
    void UsePort(uint16_t port) { vela::G().nRemotePort = port; }

    std::string Log() const { return ReadFile(logPath_); }
    // Lines of the log holding the text.
    int CountLog(const std::string &text) const {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    TempDir dir_;
    std::string logPath_;
};

}  // namespace vela_test
