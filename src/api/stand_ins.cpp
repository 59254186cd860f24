// Stand-ins for what is not built yet: the inner operations of the players,
// answered as the uninitialised library answers, and the player and window
// hooks of the lifecycle. Each is weak, so that the subsystem's own
// definition replaces it; each goes away with the code that builds its
// operation.
#include "api/inner.h"

#define VELA_STAND_IN __attribute__((weak))

namespace vela {

// --- inner operations ----------------------------------------------------------

namespace inner {

VELA_STAND_IN uint32_t PlayCreate() { return 0; }
VELA_STAND_IN int32_t PlayDestroy(uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlaySetPlay(uint32_t, uint32_t, VelaHwnd, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlayPlay(uint32_t, const char *, uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlayStop(uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlayPause(uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlayResume(uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t PlayGetStatus(uint32_t) { return 0; }
VELA_STAND_IN int32_t SetPlay(uint32_t, VelaHwnd, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t Play(const char *, uint32_t) { return ERR_NOTINIT; }
VELA_STAND_IN int32_t Stop() { return ERR_NOTINIT; }
VELA_STAND_IN int32_t Pause() { return ERR_NOTINIT; }
VELA_STAND_IN int32_t Resume() { return ERR_NOTINIT; }
VELA_STAND_IN int32_t GetStatus() { return 0; }

}  // namespace inner

// --- hooks of the players and the window table -------------------------------

VELA_STAND_IN bool PlayersAllIdle() { return true; }
VELA_STAND_IN void PlayersDestroyAll() { return; }
VELA_STAND_IN bool IsWindowHandle(VelaHwnd) { return false; }

}  // namespace vela
