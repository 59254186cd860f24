// What the tests of the exported calls in remote mode share: the Vela.cfg of
// the private library copy, the library path naming the scripted server,
// the script of one forwarded query, and a watchdog that turns a call that
// never returns into a quick, named failure.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <vela/vela.h>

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

// The library copy loaded and initialised in remote mode at the port.
inline ::testing::AssertionResult InitAt(const LibHarness &h, uint16_t port) {
    if (!h.loaded()) return ::testing::AssertionFailure() << "library copy not loaded";
    const int32_t rc = VELA_FN(h, Vela_Init)(ServerPath(port).c_str());
    if (rc != ERR_NONE) return ::testing::AssertionFailure() << "Vela_Init: " << rc;
    return ::testing::AssertionSuccess();
}

// A query connection: RSP_CONNECT, the request read, the reply sent.
inline Script Query(Bytes reply) { return {Send(ConnectReply()), Read(), Send(std::move(reply)), ReadToEnd()}; }

// n bytes of audio in a pattern that starts at seed.
inline Bytes Audio(size_t n, uint8_t seed) {
    Bytes a(n);
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(seed + 7 * i);
    return a;
}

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

// The notifications of a data or notify callback, with the audio they carry.
struct Seen {
    // Signalled under the lock, so that a waiter who saw the note may
    // destroy the record at once.
    void Note(uint32_t code, uint32_t param, const void *data, uint32_t len) {
        std::lock_guard<std::mutex> lock(m);
        codes.push_back(code);
        params.push_back(param);
        if (data) {
            const auto *p = static_cast<const uint8_t *>(data);
            audio.insert(audio.end(), p, p + len);
        }
        cv.notify_all();
    }
    // The parameter of the first notification with the code, waiting for
    // it (generously: a missing one fails, it does not hang); -1 without one.
    int64_t WaitFor(uint32_t code) {
        std::unique_lock<std::mutex> lock(m);
        auto at = [&] {
            for (size_t i = 0; i < codes.size(); ++i)
                if (codes[i] == code) return static_cast<int64_t>(params[i]);
            return int64_t{-1};
        };
        cv.wait_for(lock, std::chrono::seconds(20), [&] { return at() >= 0; });
        return at();
    }

    std::mutex m;
    std::condition_variable cv;
    std::vector<uint32_t> codes;
    std::vector<uint32_t> params;
    Bytes audio;
};

inline int32_t OnData(uint32_t, uint32_t nCode, uint32_t dwParam, const void *pData, uint32_t dwLen, const InsertInfo *,
                      int32_t, uintptr_t user) {
    reinterpret_cast<Seen *>(user)->Note(nCode, dwParam, nCode == NOTIFY_DATA ? pData : nullptr, dwLen);
    return 1;
}

inline int32_t OnNotify(uint32_t nCode, uint32_t dwParam, uintptr_t user) {
    reinterpret_cast<Seen *>(user)->Note(nCode, dwParam, nullptr, 0);
    return 1;
}

}  // namespace vela_test
