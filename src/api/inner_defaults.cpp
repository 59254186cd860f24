// Answers for inner operations and hooks whose subsystem is not built yet,
// as the uninitialised library answers. Each is weak: the subsystem's own
// definition replaces it.
#include "api/inner.h"

#define VELA_DEFAULT __attribute__((weak))

namespace vela {

VELA_DEFAULT int32_t _Vela_Init(const char *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_End() { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_ReConfig() { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetCounters(uint32_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Set(const VelaConfig *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Get(VelaConfig *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SetParam(int32_t, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetParam(int32_t, uint32_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetVoiceCount() { return 0; }
VELA_DEFAULT int32_t _Vela_GetVoiceAttribute(int32_t, VelaVoiceAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetVoiceAttributeByID(const char *, VelaVoiceAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_IsVoiceSupported(const char *) { return 0; }
VELA_DEFAULT int32_t _Vela_FindVoice(int32_t, int32_t, int32_t, const char *, int32_t, char *, uint16_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetLangCount() { return 0; }
VELA_DEFAULT int32_t _Vela_GetLangAttribute(int32_t, VelaLanguageAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetLangAttributeByValue(int32_t, VelaLanguageAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetDomainCount() { return 0; }
VELA_DEFAULT int32_t _Vela_GetDomainAttribute(int32_t, VelaDomainAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetDomainAttributeByValue(int32_t, VelaDomainAttribute *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PreLoad(const char *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SessionStart(const char *, uint32_t *, int32_t, const VelaConfig *, uint32_t, int32_t *, int32_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SessionGetData(uint32_t, int32_t, void **, uint32_t *, int32_t, InsertInfo **, int32_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SessionStop(uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SessionGetReadBytes(uint32_t, uint32_t *) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_SessionExec(uint32_t, VelaDataProc, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayToFile(const char *, const char *, int32_t, const VelaConfig *, uint32_t, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT uint32_t _Vela_PlayCreate() { return 0; }
VELA_DEFAULT int32_t _Vela_PlayDestroy(uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlaySetPlay(uint32_t, uint32_t, VelaHwnd, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayPlay(uint32_t, const char *, uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayStop(uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayPause(uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayResume(uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayGetStatus(uint32_t) { return 0; }
VELA_DEFAULT int32_t _Vela_SetPlay(uint32_t, VelaHwnd, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Play(const char *, uint32_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Stop() { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Pause() { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_Resume() { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_GetStatus() { return 0; }
VELA_DEFAULT bool PlayersAllIdle() { return true; }
VELA_DEFAULT void PlayersDestroyAll() { return; }
VELA_DEFAULT bool IsWindowHandle(VelaHwnd) { return false; }

}  // namespace vela

// Engine hooks used by the lifecycle, until engine loading is built.
#include "engine/engine.h"

namespace vela {
VELA_DEFAULT void CreateVoiceLock() {}
VELA_DEFAULT void DestroyVoiceLock() {}
VELA_DEFAULT void VoiceEndAll() {}
VELA_DEFAULT void RunPreloadList(const char *) {}
}  // namespace vela
