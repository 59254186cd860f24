// What the session code asks of the remote synthesis client. Weak defaults
// (remote_hooks.cpp) answer until the client is built.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

struct VELASESSION;

// Next block of a remote session: fills pBuf from its start with at most
// *pdwLen bytes and pInfo (may be null) with at most *pnInfo records, writes
// both counts back and keeps s->dwReadCur at the server's text position.
// 16 with a block, 0 at the end, or an error code.
int32_t RemoteGetData(VELASESSION *s, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Closes the server side of a remote session (nothing when it was never
// opened) and releases its connection; the result of the close.
int32_t RemoteSessionClose(VELASESSION *s);

}  // namespace vela
