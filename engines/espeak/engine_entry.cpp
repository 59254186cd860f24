// The TTSENGINE_* entry points of libvela_espeak.so. Voices are told to the
// engine by their definitions: the ExtraInfo text names the espeak-ng voice
// ("cmn-latn-pinyin", "en-us+f3", ...), optionally followed by
// ";instances=N", the number of espeak-ng instances of the engine (the
// smallest such number among its voices; none: the cores the process may
// use). MBROLA voices ("mb-...") are refused: they are not installed here
// and break espeak-ng once selected. Init starts the instances, End ends
// them; the worker executable is looked for beside this library's file.
#include <vela/tts_engine.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <vela/vela_audio.h>

#include "engine_session.h"
#include "instance_pool.h"
#include "worker_channel.h"

VELA_ENGINE_VERSION(4, 0, 1, 0, "Vela espeak-ng engine");

namespace {

struct GuidLess {
    bool operator()(const VelaGuid &a, const VelaGuid &b) const { return memcmp(&a, &b, sizeof a) < 0; }
};

std::mutex g_voicesLock;
std::map<VelaGuid, std::string, GuidLess> g_voices;
size_t g_instances = 0;  // 0: the default

// The directory of the file this code was loaded from, read from the
// process's mappings: right however the library was named to dlopen.
std::string OwnDirectory() {
    const uintptr_t self = reinterpret_cast<uintptr_t>(&OwnDirectory);
    FILE *maps = fopen("/proc/self/maps", "re");
    if (!maps) return {};
    std::string dir;
    char line[4096 + 128];
    while (dir.empty() && fgets(line, sizeof line, maps)) {
        unsigned long lo = 0, hi = 0;
        int pathAt = 0;
        if (sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &lo, &hi, &pathAt) < 2 || self < lo || self >= hi) continue;
        std::string path(line + pathAt);
        while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        const size_t slash = path.rfind('/');
        if (path.empty() || path[0] != '/' || slash == std::string::npos) break;
        dir = path.substr(0, slash);
    }
    fclose(maps);
    return dir;
}

// "name;instances=N": the option part; false when it is not understood.
bool ReadOptions(const std::string &options) {
    size_t at = 0;
    while (at < options.size()) {
        size_t end = options.find(';', at);
        if (end == std::string::npos) end = options.size();
        const std::string option = options.substr(at, end - at);
        constexpr const char kInstances[] = "instances=";
        if (option.compare(0, sizeof kInstances - 1, kInstances) != 0) return false;
        const std::string digits = option.substr(sizeof kInstances - 1);
        if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const size_t n = std::clamp<size_t>(std::strtoul(digits.c_str(), nullptr, 10), 1, vela_espeak::kMaxInstances);
        if (g_instances == 0 || n < g_instances) g_instances = n;
        at = end + 1;
    }
    return true;
}

// espeak-ng voice names are short words of letters, digits, '-', '_' and a
// '+' before a variant.
bool UsableVoiceName(const std::string &name) {
    if (name.empty() || name.size() > 64 || name.compare(0, 3, "mb-") == 0) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '+';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

int32_t TTSENGINE_SetVoiceInfo(VelaGuid guidVoice, const char *pszExtraInfo) {
    const std::string extra = pszExtraInfo ? std::string(pszExtraInfo, strnlen(pszExtraInfo, 260)) : "";
    const size_t semi = extra.find(';');
    const std::string name = extra.substr(0, semi);
    std::lock_guard<std::mutex> g(g_voicesLock);
    if (!UsableVoiceName(name) || (semi != std::string::npos && !ReadOptions(extra.substr(semi + 1)))) {
        ADLIB_Log(1, ("espeak: voice {" + extra + "} is not usable, voice skipped\n").c_str());
        return 1;
    }
    g_voices[guidVoice] = name;
    return 0;
}

int32_t TTSENGINE_SetDomainInfo(int32_t, const char *) { return 0; }

int32_t TTSENGINE_Init(const char *, uint32_t dwVersion) {
    if (dwVersion < TTSENGINE_INTERFACE_VERSION) return 1;
    const std::string dir = OwnDirectory();
    if (dir.empty()) return 2;
    size_t count = 0;
    {
        std::lock_guard<std::mutex> g(g_voicesLock);
        count = g_instances ? g_instances : vela_espeak::DefaultInstanceCount();
    }
    const std::string worker = dir + "/" + vela_espeak::kWorkerFile;
    if (access(worker.c_str(), X_OK) != 0) {
        ADLIB_Log(1, ("espeak: worker " + worker + " is missing\n").c_str());
        return 2;
    }
    return vela_espeak::Pool().Start(count, worker) ? 0 : 2;
}

int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_voicesLock);
        auto it = g_voices.find(guidVoice);
        if (it == g_voices.end()) return ERR_NOVOICE;
        name = it->second;
    }
    return vela_espeak::Pool().HasVoice(name) ? 0 : ERR_NOVOICE;
}

int32_t TTSENGINE_SessionStart(TextSegment *pSegment, uintptr_t *phSession) {
    if (!pSegment || !phSession || !pSegment->pTextBase) return ERR_INVALIDPARAM;
    *phSession = 0;
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_voicesLock);
        auto it = g_voices.find(pSegment->VoiceGuid);
        if (it == g_voices.end()) return ERR_NOVOICE;
        name = it->second;
    }
    auto session = std::make_unique<vela_espeak::EngineSession>(*pSegment, name);
    if (!session->Start()) return ERR_ENGINE;
    *phSession = reinterpret_cast<uintptr_t>(session.release());
    return 0;
}

int32_t TTSENGINE_SessionGetData(uintptr_t hSession, void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen,
                                 uint32_t *pdwTextPos, InsertInfo *pInfo, int32_t *pnInfo) {
    if (!hSession || !pBuf || !pdwLen || !pdwTextPos) return ERR_INVALIDPARAM;
    auto *session = reinterpret_cast<vela_espeak::EngineSession *>(hSession);
    return session->GetData(pBuf, pdwLen, nReserveLen, pdwTextPos, pInfo, pnInfo);
}

int32_t TTSENGINE_SessionStop(uintptr_t hSession) {
    // The handle is what TTSENGINE_SessionStart handed out; the library
    // stops each session once.
    std::unique_ptr<vela_espeak::EngineSession> session(reinterpret_cast<vela_espeak::EngineSession *>(hSession));
    return 0;
}

// Ends every instance (their threads and worker processes); the library
// calls it when it unloads the engine, with no session open.
// The voices are told again before the next Init, instance counts too.
int32_t TTSENGINE_End(void) {
    vela_espeak::Pool().Stop();
    std::lock_guard<std::mutex> g(g_voicesLock);
    g_instances = 0;
    return 0;
}
