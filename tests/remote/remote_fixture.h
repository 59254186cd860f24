// Fixture of the remote client tests: an address on 127.0.0.1 that the
// tests point at a scripted server, the library state initialised on the
// remote backend at that address, short idle and retry-pause units so that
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
#include "session/remote_backend.h"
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
        snprintf(server_.szHost, sizeof server_.szHost, "127.0.0.1");
        vela::InstallBackend(&vela::RemoteBackend::At(server_));
        g.bInitialised = 1;
    }

    void TearDown() override {
        vela::G().bInitialised = 0;
        vela::InstallBackend(nullptr);
        vela::G().config = vela::DefaultConfig();
        vela::SetConfiguredLog("", 0);
        vela::COSBlockingSocket::SetIdleMinute(std::chrono::minutes(1));
        vela::SetRetryPauseSecond(std::chrono::seconds(1));
    }

    void UseServer(const ScriptServer &server) { UsePort(server.port()); }
    // The address's port, for the remote calls given server_ and for the
    // installed backend.
    void UsePort(uint16_t port) {
        server_.nPort = port;
        vela::InstallBackend(&vela::RemoteBackend::At(server_));
    }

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
    vela::RemoteAddress server_;
};

}  // namespace vela_test
