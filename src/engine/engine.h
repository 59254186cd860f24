// Engine start and voice take/release with load reference counts, under the
// voice lock. Engines start lazily on the first take of one of their voices.
// Sessions take voices through VoiceHold (voice_hold.h) and speak through
// EngineSession (engine_session.h); the load state itself is in
// loaded_engines.h.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

#include "engine/entry_points.h"

namespace vela {

// Packs a file version as major<<24 | minor<<16 | build<<8 | revision, each
// part cut to its low 8 bits.
uint32_t PackEngineVersion(uint32_t dwVersionMS, uint32_t dwVersionLS);

// The voice lock and the load state it guards, from the first Vela_Init to
// the real end. CreateVoiceLock makes sure the lock exists; DestroyVoiceLock
// closes any engine library still open and forgets every load count, so that
// the next catalogue starts with nothing loaded. The mutex itself lives for
// the whole process.
void CreateVoiceLock();
void DestroyVoiceLock();

bool EngineInit(int32_t nEngineIndex);
// Takes a catalogue voice, starting its engine on the first take. On success
// stores the voice's engine index and, when calls is not null, that engine's
// entry points as they are under the lock.
bool VoiceInit(int32_t nVoiceIndex, int32_t *pnEngineIndex, EngineCalls *calls = nullptr);
bool VoiceInitByGuid(const VelaGuid &guid, int32_t *pnEngineIndex);
void VoiceEnd(int32_t nVoiceIndex);
void VoiceEndByGuid(const VelaGuid &guid);
void EngineEnd(int32_t nEngineIndex);

// Releases every catalogue voice once, by index from 0, then unloads every
// loaded engine library (the real end, right before the catalogue is
// cleared). Engines are left known but not started.
void VoiceEndAll();
// Closes every loaded engine library and forgets its entry points and started
// flag. Called by VoiceEndAll; safe to call again.
void UnloadEngines();
// The local part of Vela_PreLoad: takes a catalogue voice ahead of use (the
// take is kept until the real end) and lets its engine prepare it.
int32_t PreloadVoice(const char *pszVoiceID);
// Runs "<libDir>/preload.lst" (end of the first Vela_Init), preloading each
// voice it names with preload (Vela_PreLoad's inner operation).
void RunPreloadList(const char *libDir, int32_t (*preload)(const char *pszVoiceID));

}  // namespace vela
