/*
 * Creates the process-wide state on first use and hands out its settings and the session count
 * under locks. G installs the defaults before anyone sees the state, GlobalConfig copies them out
 * under configLock, and the session counter is kept apart under its own mutex.
 */
#include "runtime/runtime.h"

#include <cstring>

namespace vela {

VelaConfig DefaultConfig() {
    VelaConfig c;
    memset(&c, 0, sizeof c);
    c.wVersion = VELA_CONFIG_VERSION;
    c.nCodePage = 936;
    strcpy(c.VoiceID, "93A47B28-FE41-4E99-9458-7A781484A467");
    c.nDomain = 0;
    c.nPitch = 5;
    c.nVolume = 5;
    c.nSpeed = 5;
    c.nTryTimes = 10;
    c.nIdleTime = 10;
    c.nVoiceStyle = 1;
    c.nBackAudioVolume = 50;
    c.nBackAudioFlag = 1;
    return c;
}

Runtime &G() {
    // A function-local static is initialised once even if several threads make the first call, so
    // all get the same object.
    static Runtime *rt = [] {
        // Never destroyed: exported calls may run from other threads or from
        // destructors of the host while the process ends.
        auto *r = new Runtime;
        r->config = DefaultConfig();
        return r;
    }();
    return *rt;
}

VelaConfig GlobalConfig() {
    Runtime &g = G();
    std::lock_guard<std::mutex> lock(g.configLock);
    return g.config;
}

namespace {
std::mutex g_sessionCounterLock;
int32_t g_sessionCounter = 0;
}  // namespace

void SessionCounterAdd(int32_t delta) {
    std::lock_guard<std::mutex> g(g_sessionCounterLock);
    g_sessionCounter += delta;
}

int32_t SessionCounterValue() {
    std::lock_guard<std::mutex> g(g_sessionCounterLock);
    return g_sessionCounter;
}

}  // namespace vela
