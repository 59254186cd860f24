// Engine start and voice take/release with load reference counts, under the
// voice lock. Engines start lazily on the first take of one of their voices.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

namespace vela {

// Packs a file version as major<<24 | minor<<16 | build<<8 | revision, each
// part cut to its low 8 bits.
uint32_t PackEngineVersion(uint32_t dwVersionMS, uint32_t dwVersionLS);

// The voice lock, created by the first Vela_Init and destroyed by the real end.
// The mutex itself lives for the whole process, so voice takes and releases
// stay serialised even when called outside that window.
void CreateVoiceLock();
void DestroyVoiceLock();

bool EngineInit(int32_t nEngineIndex);
bool VoiceInit(int32_t nVoiceIndex, int32_t *pnEngineIndex);
bool VoiceInitByGuid(const VelaGuid &guid, int32_t *pnEngineIndex);
void VoiceEnd(int32_t nVoiceIndex);
void VoiceEndByGuid(const VelaGuid &guid);
void EngineEnd(int32_t nEngineIndex);

// Releases every catalogue voice once, by index from 0, then unloads every
// loaded engine library (the real end, right before the catalogue is
// cleared). Engine entries are left registered but not started.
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
