// What players need of a synthesis session, in one place: start it on the
// caller's text (format 0, the global settings, pull mode), pull blocks,
// read its position and total length, stop it.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// contentFlags: dwFlag & PLAYCONTENT_MASK. The session start's own result;
// a global record that fails the whole-record check gives ERR_INVALIDPARAM,
// as a caller's record does.
int32_t PlaySessionStart(const char *pcszText, uint32_t contentFlags, uint32_t *pdwSessionID, int32_t *pnBits,
                         int32_t *pnRate);
// The guarded block request into buffer pair index, no reserve.
int32_t PlaySessionPull(uint32_t dwSessionID, int32_t index, void **ppData, uint32_t *pdwLen, InsertInfo **ppInfo,
                        int32_t *pnInfo);
// Text bytes synthesis has reached (0 for a dead session).
uint32_t PlaySessionReadBytes(uint32_t dwSessionID);
// Total text bytes: the end offset of the last segment (0 without segments).
uint32_t PlaySessionTextLength(uint32_t dwSessionID);
void PlaySessionStop(uint32_t dwSessionID);
// Tells the session a stop waits for the loop pulling it: a remote
// session's wait for the server ends at once instead of at its idle limit.
void PlaySessionCancel(uint32_t dwSessionID);

}  // namespace vela
