// The player calls behind the exported play functions: create, destroy,
// configure, play (synchronous or asynchronous), stop, pause, resume and
// status, the default player of the single-player calls, and what the
// library's end needs (all idle, destroy all).
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// 0 when the library is not initialised or no record can be made.
uint32_t PlayerCreate();
int32_t PlayerDestroy(uint32_t hPlay);
int32_t PlayerSetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                      uintptr_t dwUserData);
int32_t PlayerPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag);
int32_t PlayerStop(uint32_t hPlay);
int32_t PlayerPause(uint32_t hPlay);
int32_t PlayerResume(uint32_t hPlay);
// PLAYSTATUS_*, or 0 (not initialised, no such player).
int32_t PlayerStatus(uint32_t hPlay);

// The default player, created when missing (0 when it cannot be).
uint32_t DefaultPlayer();

// True when no player is playing or paused.
bool PlayersAllIdle();
// Forgets the default player and destroys every player, first to last,
// holding the registry lock.
void PlayersDestroyAll();

}  // namespace vela
