// What the session code asks of the remote synthesis client, and the client's
// state of one session, which the session record holds.
#pragma once

#include <atomic>
#include <cstdint>

#include <vela/vela.h>

#include "remote/connection.h"

namespace vela {

// The remote client's own state of one session.
struct RemoteSession {
    RemoteAddress server;          // where the session connects; set before its first block
    int32_t bRemoteOpen = 0;       // server side opened
    RemoteConnection pRemoteConn;  // the session's connection, until closed
    // The session's stop request: once raised, waits for the server end and
    // nothing is reconnected (null: none).
    const std::atomic<int32_t> *pCancel = nullptr;
};

// Next block of a remote session, opening it on the server first when
// needed (connection, settings with nFormat, text): fills pBuf from its
// start with at most *pdwLen bytes and pInfo (may be null) with at most
// *pnInfo records, writes both counts back (both 0 without a block, and no
// records without pInfo) and, with a block, sets *pdwTextPos to the
// server's text position. The text is the session's own copy (UTF-16 for
// code pages 1200/1201); the settings give nTryTimes, bAutoReconnect and
// nCodePage. 16 with a block, 0 at the end, or an error code.
int32_t RemoteGetData(RemoteSession &remote, const char *text, const VelaConfig &config, int32_t nFormat,
                      uint32_t *pdwTextPos, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Closes the server side of a remote session (nothing when it was never
// opened): CMD_STOP, then CMD_BYE and the connection released. ERR_NONE, or
// ERR_SEND when the stop could not be sent.
int32_t RemoteSessionClose(RemoteSession &remote);

}  // namespace vela
