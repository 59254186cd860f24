// A take of one catalogue voice, given back when the hold goes. The first
// take of a voice starts its engine (engine.h); the release of the last take
// of an engine's last voice lets the engine be ended. A hold carries the
// entry points its engine had when the voice was taken: an engine is
// unloaded only at the real end, when no session is open.
#pragma once

#include <cstdint>

#include "engine/entry_points.h"

namespace vela {

class VoiceHold {
public:
    VoiceHold() = default;
    // Takes catalogue voice nVoiceIndex; an empty hold when the take fails.
    static VoiceHold Take(int32_t nVoiceIndex);
    VoiceHold(VoiceHold &&other) noexcept;
    VoiceHold &operator=(VoiceHold &&other) noexcept;
    VoiceHold(const VoiceHold &) = delete;
    VoiceHold &operator=(const VoiceHold &) = delete;
    ~VoiceHold() { Release(); }

    explicit operator bool() const { return voice_ >= 0; }
    int32_t voice() const { return voice_; }    // catalogue voice index; -1: empty
    int32_t engine() const { return engine_; }  // the voice's catalogue engine index
    const EngineCalls &calls() const { return calls_; }
    // The library path of the voice's engine, for log lines; "" when empty.
    const char *EnginePath() const;

    // Gives the voice back now; the hold is empty afterwards.
    void Release();
    // Leaves the take with the voice for good: nothing is given back now or
    // when the hold goes (VoiceEndAll releases it at the real end).
    void Keep();

private:
    int32_t voice_ = -1;
    int32_t engine_ = -1;
    EngineCalls calls_;
};

}  // namespace vela
