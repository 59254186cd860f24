// Inner operations of callback synthesis and synthesis to file.
#include "api/inner.h"
#include "session/play_to_file.h"
#include "session/session_exec.h"

namespace vela {

int32_t _Vela_SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData) {
    return SessionExec(dwSessionID, lpfnDataCallback, dwUserData);
}

int32_t _Vela_PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                         uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    return PlayToFile(pcszText, pcszFileName, nFormat, pConfig, dwFlag, lpfnCallback, dwUserData);
}

}  // namespace vela
