// Engine start (dlopen, entry points, voice and domain information, Init),
// voice take and release with load reference counts. Everything that touches
// load counts or engine state runs under the voice lock (loaded_engines.h).
#include "engine/engine.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "base/file.h"
#include "base/guid.h"
#include "base/path.h"
#include "catalogue/catalogue.h"
#include "engine/loaded_engines.h"
#include "log/log_message.h"
#include "platform/needed_libraries.h"

namespace vela {
namespace {

// Entry points looked up by name, indexed by EntryPoint.
struct EntryPointName {
    // Repeats the row's own position so that the order of the table can be checked at compile
    // time.
    EntryPoint index;
    const char *name;
    // When true, a library without this symbol is refused. The optional ones may stay null and are
    // tested before each call.
    bool required;
};
constexpr EntryPointName kEntryPoints[kEntryPointCount] = {
    {kEntrySetVoiceInfo, "TTSENGINE_SetVoiceInfo", false},
    {kEntrySetDomainInfo, "TTSENGINE_SetDomainInfo", false},
    {kEntryInit, "TTSENGINE_Init", true},
    {kEntryLoadVoice, "TTSENGINE_LoadVoice", true},
    {kEntrySessionStart, "TTSENGINE_SessionStart", true},
    {kEntrySessionGetData, "TTSENGINE_SessionGetData", true},
    {kEntrySessionStop, "TTSENGINE_SessionStop", true},
    {kEntryEnd, "TTSENGINE_End", true},
};

// A row out of place would put one function's address in another's slot, to be called later with
// the wrong signature. The check turns that into a build error.
constexpr bool EntryPointsInOrder() {
    for (size_t i = 0; i < kEntryPointCount; ++i)
        if (kEntryPoints[i].index != i) return false;
    return true;
}
static_assert(EntryPointsInOrder(), "kEntryPoints lists every entry point at its own index");

bool EngineInitLocked(int32_t nEngineIndex) {
    LoadedEngine *loaded = LoadedEngineAt(nEngineIndex);
    if (!loaded) return false;
    const Catalogue &cat = TheCatalogue();
    const EngineEntry &e = cat.engines[static_cast<size_t>(nEngineIndex)];
    if (loaded->bStarted) return true;

    const uint32_t version = PackEngineVersion(e.dwVersionMS, e.dwVersionLS);
    if (version < TTSENGINE_INTERFACE_VERSION) {
        LogMessage(kLogError, "EngineInit: Engine {%s} Version is too low: %lx (Needed: %lx)!\n", e.szLibPath,
                   static_cast<unsigned long>(version), static_cast<unsigned long>(TTSENGINE_INTERFACE_VERSION));
        return false;
    }

    ForgetLibrary(*loaded);
    // dlopen of a FIFO waits for a writer forever: the engine must be a
    // regular file, looked at without blocking first.
    errno = 0;
    void *lib = nullptr;
    const char *why = nullptr;
    if (!OpenRegularFile(e.szLibPath, O_RDONLY)) {
        why = strerror(errno);
    } else {
        // The engine's own libraries come from the voice tree's library
        // directories; loaded first, they stay while the engine needs them.
        PreloadedLibraries own;
        own.Load(e.szLibPath, cat.libraryDirs);
        errno = 0;
        lib = dlopen(e.szLibPath, RTLD_NOW | RTLD_LOCAL);
        if (!lib) why = dlerror();
    }
    if (!lib) {
        const int err = errno;
        LogMessage(kLogError, "EngineInit: LoadLibray %s Error, Error Code 0x%lx! %s\n", e.szLibPath,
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
        LogMessage(kLogError, "EngineInit: %s Some Proc Addresses are Not Found!\n", e.szLibPath);
        dlclose(lib);
        return false;
    }
    loaded->hLibrary = lib;
    std::copy(std::begin(procs), std::end(procs), std::begin(loaded->calls.procs));
    LogMessage(kLogDetail, "EngineInit: Engine Loaded Success! EngineDLL: %s\n", e.szLibPath);

    const EngineCalls &calls = loaded->calls;
    if (PFN_TTSENGINE_SetVoiceInfo setVoiceInfo = calls.pfnSetVoiceInfo()) {
        for (const auto &v : cat.voices) {
            if (v->nEngineIndex == nEngineIndex) setVoiceInfo(v->guid, v->szExtraInfo);
        }
    }
    if (PFN_TTSENGINE_SetDomainInfo setDomainInfo = calls.pfnSetDomainInfo()) {
        for (const DomainEntry &d : cat.domains) setDomainInfo(d.nValue, d.szEnglishName);
    }

    const std::string dir = PathDirectory(e.szLibPath);
    const int32_t rc = calls.pfnInit()(dir.c_str(), TTSENGINE_INTERFACE_VERSION);
    if (rc != 0) {
        LogMessage(kLogError, "EngineInit: TTSENGINE_Init Error: %d! EngineDLL: %s\n", rc, e.szLibPath);
        ForgetLibrary(*loaded);
        return false;
    }
    loaded->bStarted = 1;
    return true;
}

void EngineEndLocked(int32_t nEngineIndex) {
    if (!LoadedEngineAt(nEngineIndex)) return;
    const Catalogue &cat = TheCatalogue();
    const EngineEntry &e = cat.engines[static_cast<size_t>(nEngineIndex)];
    for (size_t i = 0; i < cat.voices.size(); ++i) {
        const VoiceEntry &v = *cat.voices[i];
        if (v.nEngineIndex == nEngineIndex && *VoiceLoadCountAt(static_cast<int32_t>(i)) > 0) {
            char id[kGuidTextLen + 1];
            FormatGuidText(v.guid, id);
            LogMessage(kLogDetail, "EngineEnd: {%s} still used, Engine is Not Ended! EngineDLL: %s\n", id, e.szLibPath);
            return;
        }
    }
    // The engine stays loaded and started: a later take finds it ready, and
    // the library is closed when the catalogue ends (UnloadEngines).
    LogMessage(kLogDetail, "EngineEnd: Engine is Freed Success! EngineDLL: %s\n", e.szLibPath);
}

// A successful take stores the voice's engine index and entry points.
bool VoiceInitLocked(int32_t nVoiceIndex, int32_t *pnEngineIndex, EngineCalls *calls) {
    int32_t *loads = VoiceLoadCountAt(nVoiceIndex);
    if (!loads) return false;
    const Catalogue &cat = TheCatalogue();
    const VoiceEntry &v = *cat.voices[static_cast<size_t>(nVoiceIndex)];
    char id[kGuidTextLen + 1];
    FormatGuidText(v.guid, id);
    const LoadedEngine *engine = LoadedEngineAt(v.nEngineIndex);
    if (*loads > 0) {
        LogMessage(kLogDetail, "VoiceInit: {%s} Alreay inited!\n", id);
        ++*loads;
    } else if (!engine) {
        LogMessage(kLogError, "VoiceInit: {%s} Engine Index %d Error!\n", id, v.nEngineIndex);
        return false;
    } else if (!EngineInitLocked(v.nEngineIndex)) {
        LogMessage(kLogError, "VoiceInit: {%s} EngineInit Error! EngineDLL: %s\n", id,
                   cat.engines[static_cast<size_t>(v.nEngineIndex)].szLibPath);
        return false;
    } else {
        LogMessage(kLogDetail, "VoiceInit: {%s} Voice is Loaded Success!\n", id);
        *loads = 1;
    }
    if (pnEngineIndex) *pnEngineIndex = v.nEngineIndex;
    if (calls) *calls = engine ? engine->calls : EngineCalls();
    return true;
}

void VoiceEndLocked(int32_t nVoiceIndex) {
    int32_t *loads = VoiceLoadCountAt(nVoiceIndex);
    if (!loads) return;
    const VoiceEntry &v = *TheCatalogue().voices[static_cast<size_t>(nVoiceIndex)];
    char id[kGuidTextLen + 1];
    FormatGuidText(v.guid, id);
    if (*loads <= 0) {
        LogMessage(kLogDetail, "VoiceEnd: {%s} RefCount is already 0\n", id);
        return;
    }
    --*loads;
    if (*loads > 0) {
        LogMessage(kLogDetail, "VoiceEnd: {%s} RefCount is %d, not ended\n", id, *loads);
        return;
    }
    EngineEndLocked(v.nEngineIndex);
    LogMessage(kLogDetail, "VoiceEnd: {%s} Voice is Freed Success!\n", id);
}

}  // namespace

// For example, 0x00040001 and 0x00020003 give 0x04010203. A part above 255 wraps: 300 is kept as
// 44.
uint32_t PackEngineVersion(uint32_t dwVersionMS, uint32_t dwVersionLS) {
    const uint32_t major = (dwVersionMS >> 16) & 0xFF;
    const uint32_t minor = dwVersionMS & 0xFF;
    const uint32_t build = (dwVersionLS >> 16) & 0xFF;
    const uint32_t revision = dwVersionLS & 0xFF;
    return (major << 24) | (minor << 16) | (build << 8) | revision;
}

bool EngineInit(int32_t nEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    return EngineInitLocked(nEngineIndex);
}

bool VoiceInit(int32_t nVoiceIndex, int32_t *pnEngineIndex, EngineCalls *calls) {
    std::lock_guard<std::mutex> g(VoiceLock());
    return VoiceInitLocked(nVoiceIndex, pnEngineIndex, calls);
}

// VoiceInit takes the lock itself, so it must not be held here.
bool VoiceInitByGuid(const VelaGuid &guid, int32_t *pnEngineIndex) {
    const int32_t index = VoiceIndexByGuid(TheCatalogue(), guid);
    if (index < 0) return false;
    return VoiceInit(index, pnEngineIndex);
}

void VoiceEnd(int32_t nVoiceIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    VoiceEndLocked(nVoiceIndex);
}

void VoiceEndByGuid(const VelaGuid &guid) {
    const int32_t index = VoiceIndexByGuid(TheCatalogue(), guid);
    if (index >= 0) VoiceEnd(index);
}

void EngineEnd(int32_t nEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    EngineEndLocked(nEngineIndex);
}

// A voice taken three times still has a count of 2 afterwards, yet its engine is closed. A new
// take on that entry would skip the engine start, so the catalogue has to be cleared next.
void VoiceEndAll() {
    {
        // The inner block frees the lock before UnloadEngines, which takes it again.
        std::lock_guard<std::mutex> g(VoiceLock());
        const size_t count = TheCatalogue().voices.size();
        for (size_t i = 0; i < count; ++i) VoiceEndLocked(static_cast<int32_t>(i));
    }
    UnloadEngines();
}

}  // namespace vela
