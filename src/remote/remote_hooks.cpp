// Answers of the session hooks until the remote client is built: no server
// can be reached, and a session that never reached one closes cleanly.
#include "remote/remote.h"

#include "session/session.h"

#define VELA_DEFAULT __attribute__((weak))

namespace vela {

VELA_DEFAULT int32_t RemoteGetData(VELASESSION *, void *, uint32_t *pdwLen, InsertInfo *, int32_t *pnInfo) {
    if (pdwLen) *pdwLen = 0;
    if (pnInfo) *pnInfo = 0;
    return ERR_CONNECT;
}

VELA_DEFAULT int32_t RemoteSessionClose(VELASESSION *s) {
    if (s) s->bRemoteOpen = 0;
    return ERR_NONE;
}

}  // namespace vela
