// The steps of a remote session behind RemoteGetData: the lazy opening on
// the first block request, the block stream with its optional automatic
// reconnect.
#pragma once

#include <cstdint>

#include <vela/vela.h>

#include "remote/remote.h"

namespace vela {

// What a session's requests are made of: its text copy (UTF-16 for code
// pages 1200/1201), its settings record (nTryTimes, bAutoReconnect and
// nCodePage are used here) and its audio format.
struct RemoteRequest {
    const char *pszText;
    const VelaConfig &config;
    int32_t nFormat;
};

// The steps of RemoteGetData, each on the session's connection.
int32_t ConnectSession(RemoteSession &remote, const RemoteRequest &request);
int32_t SendSessionConfig(RemoteSession &remote, const RemoteRequest &request);
int32_t SendSessionText(RemoteSession &remote, const RemoteRequest &request);
int32_t ReceiveBlock(RemoteSession &remote, const RemoteRequest &request, uint32_t *pdwTextPos, void *pBuf,
                     uint32_t *pdwLen, InsertInfo *pInfo, int32_t *pnInfo);

// Reads one block reply. The reply may be at most 36 bytes, the caller's
// audio capacity and the largest insert-info array long; a longer one is
// refused with ERR_RECEIVE before anything is allocated for it.
int32_t ReadBlockReply(COSBlockingSocket *sock, void *pBuf, uint32_t *pdwLen, uint32_t *pdwReadPos, InsertInfo *pInfo,
                       int32_t *pnInfo);

// The longest RSP_DATA accepted for an audio capacity.
uint32_t MaxDataReplyLen(uint32_t dwCapacity);

}  // namespace vela
