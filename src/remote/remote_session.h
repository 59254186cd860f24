// The remote client's side of a synthesis session: its state, which the
// session record holds, the lazy opening on the first block request, the
// block stream with its optional automatic reconnect, and the close.
#pragma once

#include <cstdint>

#include <vela/vela.h>

#include "remote/connection.h"

namespace vela {

// The remote client's own state of one session.
struct RemoteSession {
    int32_t bRemoteOpen = 0;       // server side opened
    RemoteConnection pRemoteConn;  // the session's connection, until closed
};

// What a session's requests are made of: its text copy (UTF-16 for code
// pages 1200/1201), its settings record (nTryTimes, bAutoReconnect and
// nCodePage are used here) and its audio format.
struct RemoteRequest {
    const char *pszText;
    const VelaConfig &config;
    int32_t nFormat;
};

// Next block of a remote session, opening it on the server first when
// needed: fills pBuf from its start with at most *pdwLen bytes and pInfo
// (may be null) with at most *pnInfo records, writes both counts back and,
// with a block, sets *pdwTextPos to the server's text position. 16 with a
// block, 0 at the end, or an error code.
int32_t RemoteGetData(RemoteSession &remote, const char *text, const VelaConfig &config, int32_t nFormat,
                      uint32_t *pdwTextPos, void *pBuf, uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Closes the server side of a remote session (nothing when it was never
// opened): CMD_STOP, then CMD_BYE and the connection released. ERR_NONE, or
// ERR_SEND when the stop could not be sent.
int32_t RemoteSessionClose(RemoteSession &remote);

// The steps of RemoteGetData, each on the session's connection.
int32_t ConnectSession(RemoteSession &remote, const RemoteRequest &request);
int32_t SendSessionConfig(RemoteSession &remote, const RemoteRequest &request);
int32_t SendSessionText(RemoteSession &remote, const RemoteRequest &request);
int32_t ReceiveBlock(RemoteSession &remote, const RemoteRequest &request, uint32_t *pdwTextPos, void *pBuf,
                     uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Reads one block reply. The reply may be at most 36 bytes, the caller's
// audio capacity and the largest insert-info array long; a longer one is
// refused with ERR_RECEIVE before anything is allocated for it.
int32_t ServiceGetData(COSBlockingSocket *sock, void *pBuf, uint32_t *pdwLen, uint32_t *pdwReadPos,
                       InsertInfo *pInfo, int32_t *pnInfo);

// The longest RSP_DATA accepted for an audio capacity.
uint32_t MaxDataReplyLen(uint32_t dwCapacity);

}  // namespace vela
