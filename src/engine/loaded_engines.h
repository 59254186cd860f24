// What is loaded, beside the catalogue's definitions: per catalogue engine
// its library handle, entry points and started flag, per catalogue voice its
// load count. Everything here changes and is read under the voice lock. The
// tables follow the catalogue by index (they grow to its size as they are
// used) and live from the first Vela_Init to the real end (DestroyVoiceLock
// in engine.h empties them).
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/entry_points.h"

namespace vela {

struct LoadedEngine {
    int32_t bStarted = 0;      // TTSENGINE_Init succeeded; TTSENGINE_End is due before unloading
    void *hLibrary = nullptr;  // dlopen handle; null: not loaded
    EngineCalls calls;         // null while not loaded
};

// The voice lock; it lives for the whole process, so voice takes and
// releases stay serialised even outside the first Vela_Init .. real end.
std::mutex &VoiceLock();

// With the voice lock held. The load state of catalogue engine nEngineIndex,
// or null when the catalogue has no engine there: the one check of an engine
// index. The pointer is good until the lock is released.
LoadedEngine *LoadedEngineAt(int32_t nEngineIndex);
// With the voice lock held. The load count of catalogue voice nVoiceIndex,
// or null when the catalogue has no voice there.
int32_t *VoiceLoadCountAt(int32_t nVoiceIndex);
// With the voice lock held. A started engine is told to end (its threads
// and processes) before its library is closed; afterwards it is neither
// loaded nor started.
void ForgetLibrary(LoadedEngine &e);

// Readers for status and tests; each takes the voice lock. An index the
// catalogue does not have reads as nothing loaded, count 0.
LoadedEngine LoadedEngineState(int32_t nEngineIndex);
int32_t VoiceLoadCount(int32_t nVoiceIndex);

}  // namespace vela
