// What the server tests share on the client side: private library copies
// in local mode (the build tree's voices) and in remote mode (a server's
// address), a whole session pulled through one of them, and the texts.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <vela/vela.h>

#include "lib_harness.h"
#include "server_process.h"

namespace vela_test {

// A text of about a minute of speech.
inline std::string LongText() {
    std::string t;
    for (int i = 0; i < 14; ++i)
        t += "The quick brown fox jumps over the lazy dog, and then it runs far into the woods. ";
    return t;
}
// About three minutes (6 MB in format 0): far more than the socket buffers
// between server and client hold even once the client's receive buffer has
// grown, so a session cut off after its first block is cut off in the
// middle.
inline std::string VeryLongText() { return LongText() + LongText() + LongText(); }

// The open sessions of the worker that answers a query (-1 on failure).
inline int64_t ServerSessions(const LibHarness &h) {
    uint32_t n = 0;
    return VELA_FN(h, Vela_GetCounters)(&n) == ERR_NONE ? int64_t{n} : -1;
}
inline std::string ShortText() { return "Hello, this is Vela speaking. 你好，欢迎使用。"; }

inline std::string LocalCfg() {
    return VelaCfgHeader() + "LibPath4=" + VoiceDir() + "\nLogFileName=@DIR@/vela.log\nLogLevel=1\nAudioDevice=null\n";
}
// One connection attempt unless told otherwise; replies awaited a minute.
inline std::string RemoteCfg(int tries = 0) {
    return VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=1\nTryTimes=" + std::to_string(tries) +
           "\nIdleTime=1\nAudioDevice=null\n";
}

// The copy initialised at path (a voice directory, or an address).
inline ::testing::AssertionResult InitAt(const LibHarness &h, const std::string &path) {
    if (!h.loaded()) return ::testing::AssertionFailure() << "library copy not loaded";
    const int32_t rc = VELA_FN(h, Vela_Init)(path.c_str());
    if (rc != ERR_NONE) return ::testing::AssertionFailure() << "Vela_Init(" << path << "): " << rc;
    return ::testing::AssertionSuccess();
}

// The library's settings in UTF-8, with the reconnect switch.
inline VelaConfig Utf8Settings(const LibHarness &h, bool autoReconnect = false) {
    VelaConfig c{};
    VELA_FN(h, Vela_Get)(&c);
    c.nCodePage = VELA_CP_UTF8;
    c.bAutoReconnect = autoReconnect ? 1 : 0;
    return c;
}

// A pull session through a library copy, block by block.
class Pull {
public:
    Pull(const LibHarness &h, const std::string &text, int32_t format, const VelaConfig &config) : h_(h) {
        startResult = VELA_FN(h, Vela_SessionStart)(text.c_str(), &id_, format, &config, PLAYMODE_PULL, &bits_, &rate_);
    }
    ~Pull() { Stop(); }
    Pull(const Pull &) = delete;
    Pull &operator=(const Pull &) = delete;

    // The next block appended to audio; the call's result.
    int32_t Next() {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t nInfo = 0;
        const int32_t rc = VELA_FN(h_, Vela_SessionGetData)(id_, buf_ ^= 1, &data, &len, 0, &info, &nInfo);
        if (len) {
            const auto *p = static_cast<const uint8_t *>(data);
            audio.insert(audio.end(), p, p + len);
            ++blocks;
        }
        return rc;
    }
    // Pulls to the end; the last result.
    int32_t Rest() {
        int32_t rc;
        while ((rc = Next()) == ERR_MORETEXT) {
        }
        return rc;
    }
    int32_t Stop() {
        if (!id_) return ERR_NONE;
        const int32_t rc = VELA_FN(h_, Vela_SessionStop)(id_);
        id_ = 0;
        return rc;
    }

    int32_t startResult = -1;
    std::vector<uint8_t> audio;
    int blocks = 0;

private:
    const LibHarness &h_;
    uint32_t id_ = 0;
    int32_t bits_ = 0, rate_ = 0;
    int32_t buf_ = 1;
};

inline double Rms16(const std::vector<uint8_t> &bytes) {
    const size_t n = bytes.size() / 2;
    if (n == 0) return 0;
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        int16_t s;
        memcpy(&s, &bytes[2 * i], 2);
        sum += double(s) * s;
    }
    return std::sqrt(sum / double(n));
}

}  // namespace vela_test
