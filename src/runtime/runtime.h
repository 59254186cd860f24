// Process-wide state of the library: the lifecycle's flags and paths, the
// global settings record and the open-session counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include <vela/vela.h>

namespace vela {

struct Runtime {
    std::mutex initLock;    // serialises Vela_Init and Vela_End
    int32_t nRefCount = 0;  // successful Vela_Init not yet matched by Vela_End
    std::atomic<int32_t> bInitialised{0};
    // The path the first Vela_Init settled on: the voice directory, or the
    // server's host:port, which the remote backend keeps parsed.
    char szLibPath[VELA_PATH_LEN] = {};
    int32_t nResourceLang = 2052;  // selects the language/domain definition directory
    std::mutex configLock;         // guards config
    VelaConfig config;             // global settings record
};

Runtime &G();

// The global settings record's built-in defaults.
VelaConfig DefaultConfig();

// A copy of the global settings record, taken under its lock. A call reads
// the record once and works on the copy, so that a Vela_Set from another
// thread cannot change the settings (the code page above all) half-way.
VelaConfig GlobalConfig();

inline bool IsInitialised() { return G().bInitialised.load() != 0; }

// Number of open local sessions, changed under its own lock.
void SessionCounterAdd(int32_t delta);
int32_t SessionCounterValue();

}  // namespace vela
