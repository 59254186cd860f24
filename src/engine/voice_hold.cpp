// VoiceHold: a voice take as an object, over VoiceInit and VoiceEnd.
#include "engine/voice_hold.h"

#include <utility>

#include "catalogue/catalogue.h"
#include "engine/engine.h"

namespace vela {

VoiceHold VoiceHold::Take(int32_t nVoiceIndex) {
    VoiceHold hold;
    // VoiceInit writes engine_ and calls_ directly, but voice_ alone marks the hold as taken. It
    // stays -1 after a failed take, so the destructor calls no VoiceEnd.
    if (VoiceInit(nVoiceIndex, &hold.engine_, &hold.calls_)) hold.voice_ = nVoiceIndex;
    return hold;
}

VoiceHold::VoiceHold(VoiceHold &&other) noexcept
    : voice_(std::exchange(other.voice_, -1)), engine_(std::exchange(other.engine_, -1)), calls_(other.calls_) {
    other.calls_ = EngineCalls();
}

VoiceHold &VoiceHold::operator=(VoiceHold &&other) noexcept {
    if (this != &other) {
        // The voice held so far goes back first; overwriting voice_ would lose that take without
        // its VoiceEnd.
        Release();
        voice_ = std::exchange(other.voice_, -1);
        engine_ = std::exchange(other.engine_, -1);
        calls_ = std::exchange(other.calls_, EngineCalls());
    }
    return *this;
}

const char *VoiceHold::EnginePath() const {
    const EngineEntry *e = voice_ >= 0 ? EngineAt(TheCatalogue(), engine_) : nullptr;
    return e ? e->szLibPath : "";
}

void VoiceHold::Release() {
    if (voice_ >= 0) VoiceEnd(voice_);
    // Clearing the fields makes a second Release, or the destructor after it, do nothing.
    Keep();
}

void VoiceHold::Keep() {
    voice_ = -1;
    engine_ = -1;
    calls_ = EngineCalls();
}

}  // namespace vela
