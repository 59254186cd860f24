// What the session code asks of the remote synthesis client, and the client's
// state of one session, which the session record holds. Stand-ins
// (api/stand_ins.cpp) answer until the client is built.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// The remote client's own state of one session.
struct RemoteSession {
    int32_t bRemoteOpen = 0;      // server side opened
    void *pRemoteConn = nullptr;  // remote connection object
};

// Next block of a remote session (opened on the server with text, config
// and nFormat on first use): fills pBuf from its start with at most *pdwLen
// bytes and pInfo (may be null) with at most *pnInfo records, writes both
// counts back and keeps *pdwTextPos at the server's text position.
// 16 with a block, 0 at the end, or an error code.
int32_t RemoteGetData(RemoteSession &remote, const char *text, const VelaConfig &config, int32_t nFormat,
                      uint32_t *pdwTextPos, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Closes the server side of a remote session (nothing when it was never
// opened) and releases its connection; the result of the close.
int32_t RemoteSessionClose(RemoteSession &remote);

}  // namespace vela
