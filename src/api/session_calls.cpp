// The session calls of the pull interface: Vela_SessionStart,
// Vela_SessionGetData, Vela_SessionStop and Vela_SessionGetReadBytes.
#include "api/inner.h"
#include "session/session.h"

namespace vela {

int32_t inner::SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                            uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec) {
    // The vela:: prefix is needed: a bare SessionStart would find inner::SessionStart first and
    // call itself without end.
    return vela::SessionStart(pcszText, pdwSessionID, nFormat, pConfig, dwFlag, pnBitsPerSample, pnSamplesPerSec);
}

int32_t inner::SessionStartIn(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                              const VelaConfig &inForce, uint32_t dwFlag, int32_t *pnBitsPerSample,
                              int32_t *pnSamplesPerSec) {
    // The extra inForce argument picks the overload that takes settings already read; pConfig
    // still goes along, null or not.
    return vela::SessionStart(pcszText, pdwSessionID, nFormat, pConfig, inForce, dwFlag, pnBitsPerSample,
                              pnSamplesPerSec);
}

int32_t inner::SessionGetData(uint32_t dwSessionID, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                              int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    // The temporary from SessionAcquire lasts until the whole call has returned; keeping only its
    // get() in a local would drop that hold before the call.
    return vela::SessionGetData(SessionAcquire(dwSessionID).get(), nBufIndex, ppVoiceData, pdwLen, nReserveLen,
                                ppInsertInfo, pnInsertInfo);
}

// The last inner::End answers ERR_BUSY while the session counter is not 0.
int32_t inner::SessionStop(uint32_t dwSessionID) { return vela::SessionStop(dwSessionID); }

int32_t inner::SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes) {
    return vela::SessionGetReadBytes(dwSessionID, pdwBytes);
}

}  // namespace vela
