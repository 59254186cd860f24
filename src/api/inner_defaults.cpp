// Answers for inner operations and hooks whose subsystem is not built yet,
// as the uninitialised library answers. Each is weak: the subsystem's own
// definition replaces it.
#include "api/inner.h"

#define VELA_DEFAULT __attribute__((weak))

namespace vela {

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

}  // namespace vela

