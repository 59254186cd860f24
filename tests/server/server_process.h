// A vela-server run by a test: started with the build tree's voice
// directory on 127.0.0.1 (port 0 unless given), its log in a temporary
// directory, waited for until every worker is ready, killed if the test
// leaves it running. Waits poll the log or the process: they end on a
// state, with a generous limit that fails the test instead of hanging.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace vela_test {

// The built server and the build tree's voice directory.
std::string ServerPath();
std::string VoiceDir();

class ServerProcess {
public:
    // extra: further options (--workers 2, --max-connections 4, ...).
    explicit ServerProcess(const std::vector<std::string> &extra = {}, uint16_t port = 0, int workers = 1);
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // True once the server listens and every worker is ready.
    bool started() const { return port_ != 0; }
    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    void Signal(int signo) const;
    // The exit status (the signal number + 128 when killed), -1 when the
    // server still runs after the limit (it is then killed).
    int Wait(std::chrono::seconds limit = std::chrono::seconds(20));
    bool running() const { return pid_ > 0; }

    std::string Log() const { return ReadFile(logPath_); }
    // Waits until the log holds text at least count times.
    bool WaitForLog(const std::string &text, int count = 1,
                    std::chrono::seconds limit = std::chrono::seconds(20)) const;
    int CountLog(const std::string &text) const;
    // The pid of worker n (1-based) as last started.
    pid_t WorkerPid(int n) const;

private:
    TempDir dir_;
    std::string logPath_;
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// Output of one session run by the server_speak helper in a process of its
// own: the audio bytes and the session result.
struct SpeakRun {
    int status = -1;  // exit status of the helper: 0 when the session ended with ERR_NONE
    std::string audio;
    std::string out;  // its standard output
};
// libPath: a voice directory (local mode) or "127.0.0.1:port".
SpeakRun RunSpeak(const std::string &libPath, int format, const std::string &text,
                  const std::vector<std::string> &extra = {});

}  // namespace vela_test
