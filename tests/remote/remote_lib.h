// What the tests of the exported calls in remote mode share: the Vela.cfg of
// the private library copy, the library path naming the scripted server,
// the script of one forwarded query, and a watchdog that turns a call that
// never returns into a quick, named failure.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <utility>

#include "lib_harness.h"
#include "script_server.h"

namespace vela_test {

// One connection attempt and a one-minute idle limit (a reply the server
// never sends would keep a call waiting that long: tests close instead).
inline std::string RemoteCfg(const std::string &device = "null") {
    return VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nTryTimes=0\nIdleTime=1\nAudioDevice=" + device +
           "\n";
}

inline std::string ServerPath(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A query connection: RSP_CONNECT, the request read, the reply sent.
inline Script Query(Bytes reply) { return {Send(ConnectReply()), Read(), Send(std::move(reply)), ReadToEnd()}; }

// Runs fn on a thread of its own and returns its result. A call still
// running after the limit has hung: a hung thread cannot be joined, so the
// process ends at once with a message naming the call.
template <typename Fn>
auto Bounded(const char *what, Fn fn, std::chrono::seconds limit = std::chrono::seconds(20)) -> decltype(fn()) {
    auto done = std::async(std::launch::async, std::move(fn));
    if (done.wait_for(limit) != std::future_status::ready) {
        fprintf(stderr, "FATAL: %s did not return within %lld s\n", what, static_cast<long long>(limit.count()));
        fflush(stderr);
        std::abort();
    }
    return done.get();
}

}  // namespace vela_test
