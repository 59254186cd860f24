// An engine library's entry points once it is loaded, by EntryPoint; the
// kEntryPoints table (engine.cpp) names each. Null: the library is not loaded
// or does not export that call.
#pragma once

#include <cstddef>

#include <vela/tts_engine.h>

namespace vela {

enum EntryPoint : size_t {
    kEntrySetVoiceInfo,
    kEntrySetDomainInfo,
    kEntryInit,
    kEntryLoadVoice,
    kEntrySessionStart,
    kEntrySessionGetData,
    kEntrySessionStop,
    kEntryEnd,
    kEntryPointCount
};

struct EngineCalls {
    void *procs[kEntryPointCount] = {};

    PFN_TTSENGINE_SetVoiceInfo pfnSetVoiceInfo() const { return Proc<PFN_TTSENGINE_SetVoiceInfo>(kEntrySetVoiceInfo); }
    PFN_TTSENGINE_SetDomainInfo pfnSetDomainInfo() const {
        return Proc<PFN_TTSENGINE_SetDomainInfo>(kEntrySetDomainInfo);
    }
    PFN_TTSENGINE_Init pfnInit() const { return Proc<PFN_TTSENGINE_Init>(kEntryInit); }
    PFN_TTSENGINE_LoadVoice pfnLoadVoice() const { return Proc<PFN_TTSENGINE_LoadVoice>(kEntryLoadVoice); }
    PFN_TTSENGINE_SessionStart pfnSessionStart() const { return Proc<PFN_TTSENGINE_SessionStart>(kEntrySessionStart); }
    PFN_TTSENGINE_SessionGetData pfnSessionGetData() const {
        return Proc<PFN_TTSENGINE_SessionGetData>(kEntrySessionGetData);
    }
    PFN_TTSENGINE_SessionStop pfnSessionStop() const { return Proc<PFN_TTSENGINE_SessionStop>(kEntrySessionStop); }
    PFN_TTSENGINE_End pfnEnd() const { return Proc<PFN_TTSENGINE_End>(kEntryEnd); }
    // The three calls an engine session needs are all there.
    bool OffersSessions() const { return pfnSessionStart() && pfnSessionGetData() && pfnSessionStop(); }

    template <typename Fn>
    Fn Proc(EntryPoint p) const {
        return reinterpret_cast<Fn>(procs[p]);
    }
};

}  // namespace vela
