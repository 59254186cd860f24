// One engine session on one segment, through the entry points of a held
// voice's engine: opened by Open, read block by block, stopped by Stop or
// when the object goes. The hold must outlive the session.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

#include "engine/voice_hold.h"

namespace vela {

class EngineSession {
public:
    EngineSession() = default;
    EngineSession(EngineSession &&other) noexcept;
    EngineSession &operator=(EngineSession &&other) noexcept;
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;
    // Stops a session still open, whatever the engine answers.
    ~EngineSession() { Close(); }

    // Open: the engine gave a session that is not stopped yet.
    explicit operator bool() const { return handle_ != 0; }

    // Opens a session of the voice's engine on seg (TTSENGINE_SessionStart):
    // the engine's result, 0 when the session is open. The caller checks
    // voice.calls().OffersSessions() first; without them, ERR_ENGINE.
    int32_t Open(const VoiceHold &voice, TextSegment *seg);
    // The next block (TTSENGINE_SessionGetData) of the open session.
    int32_t NextBlock(void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen, uint32_t *pdwTextPos, InsertInfo *pInfo,
                      int32_t *pnInfo);
    // Stops the open session (TTSENGINE_SessionStop) and returns the
    // engine's result; 0 when none is open. A refused stop leaves the
    // session open: the engine still has it, and a later Stop asks again.
    int32_t Stop();
    // Stops as Stop does, then forgets the session whatever the answer.
    int32_t Close();

private:
    PFN_TTSENGINE_SessionGetData getData_ = nullptr;
    PFN_TTSENGINE_SessionStop stop_ = nullptr;
    uintptr_t handle_ = 0;
};

}  // namespace vela
