// The TTSENGINE_* entry points of libvela_espeak.so. Voices are told to the
// engine by their definitions: the ExtraInfo text names the espeak-ng voice
// ("cmn-latn-pinyin", "en-us+f3", ...). MBROLA voices ("mb-...") are refused:
// they are not installed here and break espeak-ng once selected.
#include <vela/tts_engine.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

#include <vela/vela_audio.h>

#include "engine_session.h"
#include "espeak_synth.h"

VELA_ENGINE_VERSION(4, 0, 1, 0, "Vela espeak-ng engine");

namespace {

struct GuidLess {
    bool operator()(const VelaGuid &a, const VelaGuid &b) const { return memcmp(&a, &b, sizeof a) < 0; }
};

std::mutex g_voicesLock;
std::map<VelaGuid, std::string, GuidLess> g_voices;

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
    const std::string name = pszExtraInfo ? std::string(pszExtraInfo, strnlen(pszExtraInfo, 260)) : "";
    if (!UsableVoiceName(name)) {
        ADLIB_Log(1, ("espeak: voice name {" + name + "} is not usable, voice skipped\n").c_str());
        return 1;
    }
    std::lock_guard<std::mutex> g(g_voicesLock);
    g_voices[guidVoice] = name;
    return 0;
}

int32_t TTSENGINE_SetDomainInfo(int32_t, const char *) { return 0; }

int32_t TTSENGINE_Init(const char *, uint32_t dwVersion) {
    if (dwVersion < TTSENGINE_INTERFACE_VERSION) return 1;
    return vela_espeak::StartEspeak() ? 0 : 2;
}

int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_voicesLock);
        auto it = g_voices.find(guidVoice);
        if (it == g_voices.end()) return ERR_NOVOICE;
        name = it->second;
    }
    return vela_espeak::HasVoice(name) ? 0 : ERR_NOVOICE;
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
    if (!session->Start()) return ERR_CREATETHREAD;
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

int32_t TTSENGINE_End(void) { return 0; }
