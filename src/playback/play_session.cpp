// The player's use of the session calls. Each call takes its own hold on
// the session, so a stop of the session from elsewhere waits at most for
// the block being made, and the loop's next pull then finds it gone.
#include "playback/play_session.h"

#include "runtime/runtime.h"
#include "session/session.h"

namespace vela {

int32_t PlaySessionStart(const char *pcszText, uint32_t contentFlags, uint32_t *pdwSessionID, int32_t *pnBits,
                         int32_t *pnRate) {
    // The global record is handed over as the session's own, so that the
    // start checks the whole of it as it checks a caller's record.
    const VelaConfig global = GlobalConfig();
    return SessionStart(pcszText, pdwSessionID, FORMAT_DEFAULT, &global, global, contentFlags & PLAYCONTENT_MASK,
                        pnBits, pnRate);
}

int32_t PlaySessionPull(uint32_t dwSessionID, int32_t index, void **ppData, uint32_t *pdwLen, InsertInfo **ppInfo,
                        int32_t *pnInfo) {
    const SessionRef s = SessionAcquire(dwSessionID);
    return SessionGetData(s.get(), index, ppData, pdwLen, 0, ppInfo, pnInfo);
}

uint32_t PlaySessionReadBytes(uint32_t dwSessionID) {
    const SessionRef s = SessionAcquire(dwSessionID);
    return s ? SessionReadPosition(*s) : 0;
}

uint32_t PlaySessionTextLength(uint32_t dwSessionID) {
    const SessionRef s = SessionAcquire(dwSessionID);
    return s ? SessionTextLength(*s) : 0;
}

void PlaySessionStop(uint32_t dwSessionID) { SessionStop(dwSessionID); }

void PlaySessionCancel(uint32_t dwSessionID) {
    const SessionRef s = SessionAcquire(dwSessionID);
    if (s) s->bWaitStop.store(1);
}

}  // namespace vela
