// Engine start (dlopen, entry points, voice and domain information, Init),
// voice take and release with load reference counts, and engine unloading.
// Everything that touches load counts or engine state runs under the voice
// lock.
#include "engine/engine.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "log/log_message.h"

namespace vela {
namespace {

// Never destroyed: voice releases may still run while the process ends.
std::mutex &VoiceLock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}

// Entry points looked up by name, in EngineEntry order.
struct EntryPointName {
    const char *name;
    bool required;
};
constexpr EntryPointName kEntryPoints[] = {
    {"TTSENGINE_SetVoiceInfo", false}, {"TTSENGINE_SetDomainInfo", false},
    {"TTSENGINE_Init", true},          {"TTSENGINE_LoadVoice", true},
    {"TTSENGINE_SessionStart", true},  {"TTSENGINE_SessionGetData", true},
    {"TTSENGINE_SessionStop", true},   {"TTSENGINE_End", true},
};
constexpr size_t kEntryPointCount = sizeof kEntryPoints / sizeof kEntryPoints[0];

template <typename Fn>
Fn AsFunction(void *p) {
    return reinterpret_cast<Fn>(p);
}

void ForgetLibrary(EngineEntry &e) {
    if (e.hLibrary) dlclose(e.hLibrary);
    e.hLibrary = nullptr;
    e.bStarted = 0;
    e.pfnSetVoiceInfo = nullptr;
    e.pfnSetDomainInfo = nullptr;
    e.pfnInit = nullptr;
    e.pfnLoadVoice = nullptr;
    e.pfnSessionStart = nullptr;
    e.pfnSessionGetData = nullptr;
    e.pfnSessionStop = nullptr;
    e.pfnEnd = nullptr;
}

// The engine's directory: its path cut at the last separator ('/' or, for
// catalogues written on Windows, '\').
std::string EngineDirectory(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *back = strrchr(path, '\\');
    const char *cut = (back && (!slash || back > slash)) ? back : slash;
    return cut ? std::string(path, static_cast<size_t>(cut - path)) : std::string();
}

bool ValidVoiceIndex(int32_t nVoiceIndex) {
    return nVoiceIndex >= 0 && static_cast<size_t>(nVoiceIndex) < TheCatalogue().voices.size();
}

bool ValidEngineIndex(int32_t nEngineIndex) {
    return nEngineIndex >= 0 && static_cast<size_t>(nEngineIndex) < TheCatalogue().engines.size();
}

bool EngineInitLocked(int32_t nEngineIndex) {
    if (!ValidEngineIndex(nEngineIndex)) return false;
    Catalogue &cat = TheCatalogue();
    EngineEntry &e = cat.engines[static_cast<size_t>(nEngineIndex)];
    if (e.bStarted) return true;

    const uint32_t version = PackEngineVersion(e.dwVersionMS, e.dwVersionLS);
    if (version < TTSENGINE_INTERFACE_VERSION) {
        LogMessage(1, "EngineInit: Engine {%s} Version is too low: %lx (Needed: %lx)!\n", e.szLibPath,
                   static_cast<unsigned long>(version), static_cast<unsigned long>(TTSENGINE_INTERFACE_VERSION));
        return false;
    }

    ForgetLibrary(e);
    errno = 0;
    void *lib = dlopen(e.szLibPath, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const int err = errno;
        const char *why = dlerror();
        LogMessage(1, "EngineInit: LoadLibray %s Error, Error Code 0x%lx! %s\n", e.szLibPath,
                   static_cast<unsigned long>(err), why ? why : "");
        return false;
    }

    void *procs[kEntryPointCount] = {};
    bool complete = true;
    for (size_t i = 0; i < kEntryPointCount; ++i) {
        procs[i] = dlsym(lib, kEntryPoints[i].name);
        if (!procs[i] && kEntryPoints[i].required) complete = false;
    }
    if (!complete) {
        LogMessage(1, "EngineInit: %s Some Proc Addresses are Not Found!\n", e.szLibPath);
        dlclose(lib);
        return false;
    }
    e.hLibrary = lib;
    e.pfnSetVoiceInfo = AsFunction<PFN_TTSENGINE_SetVoiceInfo>(procs[0]);
    e.pfnSetDomainInfo = AsFunction<PFN_TTSENGINE_SetDomainInfo>(procs[1]);
    e.pfnInit = AsFunction<PFN_TTSENGINE_Init>(procs[2]);
    e.pfnLoadVoice = AsFunction<PFN_TTSENGINE_LoadVoice>(procs[3]);
    e.pfnSessionStart = AsFunction<PFN_TTSENGINE_SessionStart>(procs[4]);
    e.pfnSessionGetData = AsFunction<PFN_TTSENGINE_SessionGetData>(procs[5]);
    e.pfnSessionStop = AsFunction<PFN_TTSENGINE_SessionStop>(procs[6]);
    e.pfnEnd = AsFunction<PFN_TTSENGINE_End>(procs[7]);
    LogMessage(3, "EngineInit: Engine Loaded Success! EngineDLL: %s\n", e.szLibPath);

    if (e.pfnSetVoiceInfo) {
        for (const auto &v : cat.voices) {
            if (v->nEngineIndex == nEngineIndex) e.pfnSetVoiceInfo(v->guid, v->szExtraInfo);
        }
    }
    if (e.pfnSetDomainInfo) {
        for (const DomainEntry &d : cat.domains) e.pfnSetDomainInfo(d.nValue, d.szEnglishName);
    }

    const std::string dir = EngineDirectory(e.szLibPath);
    const int32_t rc = e.pfnInit(dir.c_str(), TTSENGINE_INTERFACE_VERSION);
    if (rc != 0) {
        LogMessage(1, "EngineInit: TTSENGINE_Init Error: %d! EngineDLL: %s\n", rc, e.szLibPath);
        ForgetLibrary(e);
        return false;
    }
    e.bStarted = 1;
    return true;
}

void EngineEndLocked(int32_t nEngineIndex) {
    if (!ValidEngineIndex(nEngineIndex)) return;
    const Catalogue &cat = TheCatalogue();
    const EngineEntry &e = cat.engines[static_cast<size_t>(nEngineIndex)];
    for (const auto &v : cat.voices) {
        if (v->nEngineIndex == nEngineIndex && v->nLoadRef > 0) {
            char id[kGuidTextLen + 1];
            FormatGuidText(v->guid, id);
            LogMessage(3, "EngineEnd: {%s} still used, Engine is Not Ended! EngineDLL: %s\n", id, e.szLibPath);
            return;
        }
    }
    // The engine stays loaded and started: a later take finds it ready, and
    // the library is closed when the catalogue ends (UnloadEngines).
    LogMessage(3, "EngineEnd: Engine is Freed Success! EngineDLL: %s\n", e.szLibPath);
}

bool VoiceInitLocked(int32_t nVoiceIndex, int32_t *pnEngineIndex) {
    if (!ValidVoiceIndex(nVoiceIndex)) return false;
    Catalogue &cat = TheCatalogue();
    VoiceEntry &v = *cat.voices[static_cast<size_t>(nVoiceIndex)];
    char id[kGuidTextLen + 1];
    FormatGuidText(v.guid, id);
    if (v.nLoadRef > 0) {
        LogMessage(3, "VoiceInit: {%s} Alreay inited!\n", id);
        ++v.nLoadRef;
        if (pnEngineIndex) *pnEngineIndex = v.nEngineIndex;
        return true;
    }
    if (!ValidEngineIndex(v.nEngineIndex)) {
        LogMessage(1, "VoiceInit: {%s} Engine Index %d Error!\n", id, v.nEngineIndex);
        return false;
    }
    if (!EngineInitLocked(v.nEngineIndex)) {
        LogMessage(1, "VoiceInit: {%s} EngineInit Error! EngineDLL: %s\n", id,
                   cat.engines[static_cast<size_t>(v.nEngineIndex)].szLibPath);
        return false;
    }
    LogMessage(3, "VoiceInit: {%s} Voice is Loaded Success!\n", id);
    v.nLoadRef = 1;
    if (pnEngineIndex) *pnEngineIndex = v.nEngineIndex;
    return true;
}

void VoiceEndLocked(int32_t nVoiceIndex) {
    if (!ValidVoiceIndex(nVoiceIndex)) return;
    VoiceEntry &v = *TheCatalogue().voices[static_cast<size_t>(nVoiceIndex)];
    char id[kGuidTextLen + 1];
    FormatGuidText(v.guid, id);
    if (v.nLoadRef <= 0) {
        LogMessage(3, "VoiceEnd: {%s} RefCount is already 0\n", id);
        return;
    }
    --v.nLoadRef;
    if (v.nLoadRef > 0) {
        LogMessage(3, "VoiceEnd: {%s} RefCount is %d, not ended\n", id, v.nLoadRef);
        return;
    }
    EngineEndLocked(v.nEngineIndex);
    LogMessage(3, "VoiceEnd: {%s} Voice is Freed Success!\n", id);
}

}  // namespace

uint32_t PackEngineVersion(uint32_t dwVersionMS, uint32_t dwVersionLS) {
    const uint32_t major = (dwVersionMS >> 16) & 0xFF;
    const uint32_t minor = dwVersionMS & 0xFF;
    const uint32_t build = (dwVersionLS >> 16) & 0xFF;
    const uint32_t revision = dwVersionLS & 0xFF;
    return (major << 24) | (minor << 16) | (build << 8) | revision;
}

void CreateVoiceLock() { VoiceLock(); }

void DestroyVoiceLock() {
    // The mutex outlives the catalogue on purpose (see VoiceLock); nothing to
    // free here.
}

bool EngineInit(int32_t nEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    return EngineInitLocked(nEngineIndex);
}

bool VoiceInit(int32_t nVoiceIndex, int32_t *pnEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    return VoiceInitLocked(nVoiceIndex, pnEngineIndex);
}

bool VoiceInitByGuid(const VelaGuid &guid, int32_t *pnEngineIndex) {
    const int32_t index = VoiceIndexByGuid(guid);
    if (index < 0) return false;
    return VoiceInit(index, pnEngineIndex);
}

void VoiceEnd(int32_t nVoiceIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    VoiceEndLocked(nVoiceIndex);
}

void VoiceEndByGuid(const VelaGuid &guid) {
    const int32_t index = VoiceIndexByGuid(guid);
    if (index >= 0) VoiceEnd(index);
}

void EngineEnd(int32_t nEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    EngineEndLocked(nEngineIndex);
}

void VoiceEndAll() {
    {
        std::lock_guard<std::mutex> g(VoiceLock());
        const size_t count = TheCatalogue().voices.size();
        for (size_t i = 0; i < count; ++i) VoiceEndLocked(static_cast<int32_t>(i));
    }
    UnloadEngines();
}

void UnloadEngines() {
    std::lock_guard<std::mutex> g(VoiceLock());
    for (EngineEntry &e : TheCatalogue().engines) ForgetLibrary(e);
}

}  // namespace vela
