// Stand-ins for what is not built yet: the remote client, answered as for a
// server that cannot be reached. Each is weak, so that the subsystem's own
// definition replaces it; each goes away with the code that builds its
// operation.
#include "api/inner.h"
#include "remote/remote.h"
#include "remote/remote_queries.h"

#define VELA_STAND_IN __attribute__((weak))

namespace vela {

// --- the remote client -----------------------------------------------------------

VELA_STAND_IN int32_t RemoteGetVoiceCount() { return -1; }
VELA_STAND_IN int32_t RemoteGetVoiceAttribute(int32_t, VelaVoiceAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteGetVoiceAttributeByID(const char *, VelaVoiceAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteIsVoiceSupported(const char *) { return 0; }
VELA_STAND_IN int32_t RemoteFindVoice(int32_t, int32_t, int32_t, const char *, int32_t, char *, uint16_t *) {
    return ERR_CONNECT;
}
VELA_STAND_IN int32_t RemoteGetLangCount() { return 0; }
VELA_STAND_IN int32_t RemoteGetLangAttribute(int32_t, VelaLanguageAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteGetLangAttributeByValue(int32_t, VelaLanguageAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteGetDomainCount() { return 0; }
VELA_STAND_IN int32_t RemoteGetDomainAttribute(int32_t, VelaDomainAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteGetDomainAttributeByValue(int32_t, VelaDomainAttribute *) { return ERR_CONNECT; }
VELA_STAND_IN int32_t RemoteGetCounters(uint32_t *) { return ERR_CONNECT; }

VELA_STAND_IN int32_t RemoteGetData(RemoteSession &, const char *, const VelaConfig &, int32_t, uint32_t *, void *,
                                    uint32_t *pdwLen, InsertInfo *, int32_t *pnInfo) {
    if (pdwLen) *pdwLen = 0;
    if (pnInfo) *pnInfo = 0;
    return ERR_CONNECT;
}

// A session that never reached a server closes cleanly.
VELA_STAND_IN int32_t RemoteSessionClose(RemoteSession &remote) {
    remote.bRemoteOpen = 0;
    return ERR_NONE;
}

}  // namespace vela
