// Vela_Init and Vela_End with their reference count under the init lock,
// the one choice between the local and the remote backend, and
// Vela_GetCounters.
#include <cstring>
#include <string>

#include "api/inner.h"
#include "base/bounded_copy.h"
#include "base/guid.h"
#include "base/path.h"
#include "catalogue/catalogue.h"
#include "config/vela_cfg.h"
#include "engine/engine.h"
#include "log/log_message.h"
#include "platform/module_path.h"
#include "playback/play_calls.h"
#include "remote/connection.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "session/backend.h"
#include "session/remote_backend.h"

namespace vela {
namespace {

constexpr size_t kPathLen = sizeof(Runtime::szLibPath);

// A dotted IPv4 address: digits and dots only, exactly three dots, four
// non-empty groups each at most 255.
bool IsDottedIPv4(const std::string &host) {
    int dots = 0;
    size_t groupLen = 0;
    int32_t group = 0;
    for (char c : host) {
        if (c == '.') {
            if (groupLen == 0) return false;
            ++dots;
            groupLen = 0;
            group = 0;
        } else if (c >= '0' && c <= '9') {
            group = group * 10 + (c - '0');
            if (++groupLen > 3 || group > 255) return false;
        } else {
            return false;
        }
    }
    return dots == 3 && groupLen > 0;
}

// A decimal port 0..65535 made of digits only.
bool ParsePort(const std::string &text, int32_t *port) {
    if (text.empty() || text.size() > 5) return false;
    int32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 65535) return false;
    *port = v;
    return true;
}

// Remote mode: the library path is "host:port". The remote backend at that
// address, or null when it names none.
Backend *EnterRemoteMode(const std::string &path, size_t colon) {
    const std::string host = path.substr(0, colon);
    int32_t port = 0;
    if (!IsDottedIPv4(host) || !ParsePort(path.substr(colon + 1), &port)) return nullptr;
    RemoteAddress server;
    CopyBounded(server.szHost, host);
    server.nPort = static_cast<uint16_t>(port);
    // Sockets need no library start on POSIX.
    return &RemoteBackend::At(server);
}

// Local mode: build the catalogue from the library directory. The local
// backend, or null when the catalogue lacks a table.
Backend *EnterLocalMode() {
    Runtime &g = G();
    ToForwardSlashes(g.szLibPath);
    size_t len = strlen(g.szLibPath);
    if (len > 0 && g.szLibPath[len - 1] == '/') g.szLibPath[len - 1] = '\0';

    BuildCatalogue(g.szLibPath, g.nResourceLang);
    Catalogue &cat = TheCatalogue();
    if (cat.engines.empty() || cat.voices.empty() || cat.languages.empty() || cat.domains.empty()) {
        ClearCatalogue();
        return nullptr;
    }
    VelaGuid current;
    std::lock_guard<std::mutex> lock(g.configLock);
    if (!ParseGuidText(g.config.VoiceID, &current) || VoiceIndexByGuid(TheCatalogue(), current) < 0) {
        char id[kGuidTextLen + 1];
        FormatGuidText(cat.voices.front()->guid, id);
        memset(g.config.VoiceID, 0, sizeof g.config.VoiceID);
        memcpy(g.config.VoiceID, id, sizeof id);
    }
    return &LocalBackendInstance();
}

int32_t FirstInit(const char *pcszLibPath) {
    Runtime &g = G();
    if (IsInitialised()) return ERR_ALREADYINIT;
    InitSettings read;
    read.config = GlobalConfig();
    read.nResourceLang = g.nResourceLang;
    int32_t r = ReadVelaCfgForInit(&read);
    if (r != ERR_NONE) {
        LogMessage(kLogError, "Init: Open Vela.cfg failed: %d\n", r);
        return ERR_CONFIGFILE;
    }
    CopyBounded(g.szLibPath, read.szLibPath);
    {
        std::lock_guard<std::mutex> lock(g.configLock);
        g.config = read.config;
    }
    g.nResourceLang = read.nResourceLang;
    if (pcszLibPath && pcszLibPath[0] && strnlen(pcszLibPath, kPathLen) < kPathLen)
        CopyBounded(g.szLibPath, pcszLibPath);
    else
        LogMessage(kLogDetail, "Init: Use LibPath From Registry: %s\n", g.szLibPath);
    if (!g.szLibPath[0]) CopyBounded(g.szLibPath, ExecutableDirectory());
    LogMessage(kLogTrace, "szAppName: %s", g.szLibPath);

    const std::string path = g.szLibPath;
    const size_t colon = path.find(':');
    // The one choice of the backend. A colon in second place is a drive
    // letter: the path stays local.
    const bool remote = colon != std::string::npos && colon != 1;
    Backend *chosen = remote ? EnterRemoteMode(path, colon) : EnterLocalMode();
    if (!chosen) return ERR_INVALIDPARAM;

    LogMessage(kLogTrace, "g_bRemote= %d\n", remote ? 1 : 0);
    InstallBackend(chosen);
    CreateVoiceLock();
    g.bInitialised = 1;
    RunPreloadList(g.szLibPath, inner::PreLoad);
    return ERR_NONE;
}

// Returned by RealEnd when work is delivering its last notification: the
// end waits for it outside the init lock and tries again.
constexpr int32_t kWaitForWork = -1;

int32_t RealEnd() {
    Runtime &g = G();
    if (!IsInitialised()) return ERR_NOTINIT;
    if (SessionCounterValue() != 0) return ERR_BUSY;
    // File and callback syntheses count until they have left, also after
    // their sessions are stopped (and remote sessions, which are not
    // counted as open).
    const WorkCheck work = WorkCheckForEnd();
    if (work == WorkCheck::kBusy) return ERR_BUSY;
    if (work == WorkCheck::kWait) return kWaitForWork;
    if (!PlayersAllIdle()) return ERR_BUSY;
    VoiceEndAll();
    ClearCatalogue();  // also frees the audio items, in either mode
    DestroyVoiceLock();
    g.bInitialised = 0;
    InstallBackend(nullptr);
    PlayersDestroyAll();  // forgets the default play handle too
    return ERR_NONE;
}

}  // namespace

int32_t inner::Init(const char *pcszLibPath) {
    Runtime &g = G();
    std::lock_guard<std::mutex> lock(g.initLock);
    if (g.nRefCount != 0) {
        LogMessage(kLogDetail, "_Vela_Init: Already Initialized, Current RefCount: %d\n", g.nRefCount);
        ++g.nRefCount;
        return ERR_ALREADYINIT;
    }
    int32_t r = FirstInit(pcszLibPath);
    if (r == ERR_NONE || r == ERR_ALREADYINIT) ++g.nRefCount;
    return r;
}

int32_t inner::End() {
    Runtime &g = G();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(g.initLock);
            if (g.nRefCount <= 0) {
                LogMessage(kLogError, "_Vela_End: RefCount %d,  <= 0, \n", g.nRefCount);
                return ERR_NOTINIT;
            }
            if (g.nRefCount > 1) {
                LogMessage(kLogDetail, "_Vela_End: Not really ended, Current RefCount: %d\n", g.nRefCount);
                --g.nRefCount;
                return ERR_NONE;
            }
            const int32_t r = RealEnd();
            if (r != kWaitForWork) {
                if (r == ERR_NONE) --g.nRefCount;
                return r;
            }
        }
        // Without the init lock: a last callback may still call Vela_Init or
        // Vela_End. Everything is checked again afterwards.
        LogMessage(kLogDetail, "_Vela_End: Waiting for a worker's last notification\n");
        WorkWaitEnding();
    }
}

int32_t inner::GetCounters(uint32_t *pCounters) {
    if (!IsInitialised()) return ERR_NOTINIT;
    return TheBackend().Counters(pCounters);
}

}  // namespace vela
