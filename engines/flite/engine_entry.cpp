// The TTSENGINE_* entry points of libvela_flite.so. Voices are told to the
// engine by their definitions: the ExtraInfo text names the Flite voice
// ("cmu_us_slt", ...); names the engine does not know are refused.
#include <vela/tts_engine.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <vela/vela_audio.h>

#include "engine_session.h"
#include "flite_synth.h"

VELA_ENGINE_VERSION(4, 0, 1, 0, "Vela Flite engine");

namespace {

struct GuidLess {
    bool operator()(const VelaGuid &a, const VelaGuid &b) const { return memcmp(&a, &b, sizeof a) < 0; }
};

std::mutex g_voicesLock;
std::map<VelaGuid, std::string, GuidLess> g_voices;

// The Flite voice of a catalogue voice; null when the GUID was not told or names no voice Flite has.
cst_voice_struct *VoiceOf(const VelaGuid &guid) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_voicesLock);
        auto it = g_voices.find(guid);
        if (it == g_voices.end()) return nullptr;
        name = it->second;
    }
    return vela_flite::FindVoice(name);
}

}  // namespace

int32_t TTSENGINE_SetVoiceInfo(VelaGuid guidVoice, const char *pszExtraInfo) {
    const std::string name = pszExtraInfo ? std::string(pszExtraInfo, strnlen(pszExtraInfo, 260)) : "";
    if (!vela_flite::IsKnownVoice(name)) {
        ADLIB_Log(1, ("flite: voice name {" + name + "} is not a Flite voice, voice skipped\n").c_str());
        return 1;
    }
    std::lock_guard<std::mutex> g(g_voicesLock);
    g_voices[guidVoice] = name;
    return 0;
}

int32_t TTSENGINE_SetDomainInfo(int32_t, const char *) { return 0; }

int32_t TTSENGINE_Init(const char *, uint32_t dwVersion) {
    if (dwVersion < TTSENGINE_INTERFACE_VERSION) return 1;
    vela_flite::StartFlite();
    return 0;
}

int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t) { return VoiceOf(guidVoice) ? 0 : ERR_NOVOICE; }

int32_t TTSENGINE_SessionStart(TextSegment *pSegment, uintptr_t *phSession) {
    if (!pSegment || !phSession || !pSegment->pTextBase) return ERR_INVALIDPARAM;
    *phSession = 0;
    cst_voice_struct *voice = VoiceOf(pSegment->VoiceGuid);
    if (!voice) return ERR_NOVOICE;
    auto session = std::make_unique<vela_flite::EngineSession>(*pSegment, voice);
    if (!session->Start()) return ERR_CREATETHREAD;
    *phSession = reinterpret_cast<uintptr_t>(session.release());
    return 0;
}

int32_t TTSENGINE_SessionGetData(uintptr_t hSession, void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen,
                                 uint32_t *pdwTextPos, InsertInfo *pInfo, int32_t *pnInfo) {
    if (!hSession || !pBuf || !pdwLen || !pdwTextPos) return ERR_INVALIDPARAM;
    auto *session = reinterpret_cast<vela_flite::EngineSession *>(hSession);
    return session->GetData(pBuf, pdwLen, nReserveLen, pdwTextPos, pInfo, pnInfo);
}

int32_t TTSENGINE_SessionStop(uintptr_t hSession) {
    // The handle is what TTSENGINE_SessionStart handed out; the library
    // stops each session once.
    std::unique_ptr<vela_flite::EngineSession> session(reinterpret_cast<vela_flite::EngineSession *>(hSession));
    return 0;
}

int32_t TTSENGINE_End(void) { return 0; }
