// The player's use of the session calls.
#include "playback/play_session.h"

#include "session/session.h"

namespace vela {

int32_t PlaySessionStart(const char *pcszText, uint32_t contentFlags, uint32_t *pdwSessionID, int32_t *pnBits,
                         int32_t *pnRate) {
    return SessionStart(pcszText, pdwSessionID, FORMAT_DEFAULT, nullptr, contentFlags & PLAYCONTENT_MASK, pnBits,
                        pnRate);
}

int32_t PlaySessionPull(uint32_t dwSessionID, int32_t index, void **ppData, uint32_t *pdwLen, InsertInfo **ppInfo,
                        int32_t *pnInfo) {
    return SessionGetData(FindSession(dwSessionID), index, ppData, pdwLen, 0, ppInfo, pnInfo);
}

uint32_t PlaySessionReadBytes(uint32_t dwSessionID) {
    uint32_t bytes = 0;
    return SessionGetReadBytes(dwSessionID, &bytes) == ERR_NONE ? bytes : 0;
}

uint32_t PlaySessionTextLength(uint32_t dwSessionID) {
    const VELASESSION *s = FindSession(dwSessionID);
    if (!s) return 0;
    const TextSegment *last = s->pFirstSegment;
    while (last && last->pNext) last = last->pNext;
    return last ? last->dwTextOffset + last->dwTextLen : 0;
}

void PlaySessionStop(uint32_t dwSessionID) { SessionStop(dwSessionID); }

}  // namespace vela
