// The calls that drive a session for the caller: Vela_SessionExec (callback
// synthesis) and Vela_PlayToFile (synthesis to file).
#include "api/inner.h"
#include "session/play_to_file.h"
#include "session/session_exec.h"

namespace vela {

int32_t inner::SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData) {
    // The ID is handed on as it is; unlike inner::SessionGetData, nothing is acquired here.
    return vela::SessionExec(dwSessionID, lpfnDataCallback, dwUserData);
}

int32_t inner::PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                          uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    // A file still being written keeps FileWritersRunning above 0, so the last inner::End answers
    // ERR_BUSY until the synthesis has reported its end.
    return vela::PlayToFile(pcszText, pcszFileName, nFormat, pConfig, dwFlag, lpfnCallback, dwUserData);
}

int32_t inner::PlayToFileIn(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                            const VelaConfig &inForce, uint32_t dwFlag, VelaNotifyProc lpfnCallback,
                            uintptr_t dwUserData) {
    // Only inForce, placed between pConfig and dwFlag, tells this overload from the one above.
    return vela::PlayToFile(pcszText, pcszFileName, nFormat, pConfig, inForce, dwFlag, lpfnCallback, dwUserData);
}

}  // namespace vela
