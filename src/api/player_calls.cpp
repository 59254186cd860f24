// Inner operations of the play calls and the single-player calls: each
// hands over to the player layer; the single-player forms first make sure
// the default player exists.
#include "api/inner.h"
#include "playback/play_calls.h"

namespace vela {
namespace inner {

uint32_t PlayCreate() { return PlayerCreate(); }
int32_t PlayDestroy(uint32_t hPlay) { return PlayerDestroy(hPlay); }
int32_t PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                    uintptr_t dwUserData) {
    return PlayerSetPlay(hPlay, uDeviceID, hwnd, lpfnCallback, dwUserData);
}
int32_t PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag) { return PlayerPlay(hPlay, pcszText, dwFlag); }
int32_t PlayStop(uint32_t hPlay) { return PlayerStop(hPlay); }
int32_t PlayPause(uint32_t hPlay) { return PlayerPause(hPlay); }
int32_t PlayResume(uint32_t hPlay) { return PlayerResume(hPlay); }
int32_t PlayGetStatus(uint32_t hPlay) { return PlayerStatus(hPlay); }

int32_t SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    return PlayerSetPlay(DefaultPlayer(), uDeviceID, hwnd, lpfnCallback, dwUserData);
}
int32_t Play(const char *pcszText, uint32_t dwFlag) { return PlayerPlay(DefaultPlayer(), pcszText, dwFlag); }
int32_t Stop() { return PlayerStop(DefaultPlayer()); }
int32_t Pause() { return PlayerPause(DefaultPlayer()); }
int32_t Resume() { return PlayerResume(DefaultPlayer()); }
int32_t GetStatus() { return PlayerStatus(DefaultPlayer()); }

}  // namespace inner
}  // namespace vela
