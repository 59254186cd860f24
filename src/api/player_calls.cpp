// Inner operations of the play calls and the single-player calls: each
// hands over to the player layer; the single-player forms first make sure
// the default player exists.
#include "api/inner.h"
#include "playback/play_calls.h"

namespace vela {

uint32_t _Vela_PlayCreate() { return PlayerCreate(); }
int32_t _Vela_PlayDestroy(uint32_t hPlay) { return PlayerDestroy(hPlay); }
int32_t _Vela_PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                          uintptr_t dwUserData) {
    return PlayerSetPlay(hPlay, uDeviceID, hwnd, lpfnCallback, dwUserData);
}
int32_t _Vela_PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag) {
    return PlayerPlay(hPlay, pcszText, dwFlag);
}
int32_t _Vela_PlayStop(uint32_t hPlay) { return PlayerStop(hPlay); }
int32_t _Vela_PlayPause(uint32_t hPlay) { return PlayerPause(hPlay); }
int32_t _Vela_PlayResume(uint32_t hPlay) { return PlayerResume(hPlay); }
int32_t _Vela_PlayGetStatus(uint32_t hPlay) { return PlayerStatus(hPlay); }

int32_t _Vela_SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    return PlayerSetPlay(DefaultPlayer(), uDeviceID, hwnd, lpfnCallback, dwUserData);
}
int32_t _Vela_Play(const char *pcszText, uint32_t dwFlag) { return PlayerPlay(DefaultPlayer(), pcszText, dwFlag); }
int32_t _Vela_Stop() { return PlayerStop(DefaultPlayer()); }
int32_t _Vela_Pause() { return PlayerPause(DefaultPlayer()); }
int32_t _Vela_Resume() { return PlayerResume(DefaultPlayer()); }
int32_t _Vela_GetStatus() { return PlayerStatus(DefaultPlayer()); }

}  // namespace vela
