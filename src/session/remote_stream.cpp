// The remote stream (remote_stream.h): a session's blocks from the server.
#include "session/remote_stream.h"

#include <cstring>
#include <new>

#include "base/chars.h"
#include "log/log_message.h"
#include "session/session.h"

namespace vela {

std::unique_ptr<RemoteStream> RemoteStream::Open(const RemoteAddress &server, const char *content, int32_t codePage,
                                                 const std::atomic<int32_t> *cancel) {
    std::unique_ptr<RemoteStream> r(new (std::nothrow) RemoteStream);
    if (!r) return nullptr;
    // The length depends on the code page because wide text has zero bytes inside. "AB" in 1200
    // takes 4 bytes plus a 2-byte terminator, 6 in all; in a single-byte page it takes 2 plus 1.
    const size_t bytes = TextByteLength(content, codePage);
    const size_t terminator = IsWideCodePage(codePage) ? 2 : 1;
    r->text_.reset(new (std::nothrow) char[bytes + terminator]);
    if (!r->text_) return nullptr;
    memcpy(r->text_.get(), content, bytes);
    memset(r->text_.get() + bytes, 0, terminator);
    r->remote_.server = server;  // the session keeps its server to the end
    // Borrowed, not owned: the flag has to live as long as the stream.
    r->remote_.pCancel = cancel;
    return r;
}

int32_t RemoteStream::NextBlock(VELASESSION &s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t,
                                InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    LogMessage(kLogTrace, "Now g_bRemote = %d. Use Remote Engine.\n", 1);
    *ppVoiceData = s.pVoiceBuf[nBufIndex];
    *pdwLen = s.dwVoiceBufSize;
    // The length and the count go in as the capacity of the buffers, so they are set before the
    // request.
    if (ppInsertInfo) *ppInsertInfo = s.pInsertInfoBuf[nBufIndex];
    if (pnInsertInfo) *pnInsertInfo = s.nInsertInfoCap;
    // Insert info is asked for only when the caller takes both the array and its count; with just
    // one of them info stays null.
    InsertInfo *info = (ppInsertInfo && pnInsertInfo) ? s.pInsertInfoBuf[nBufIndex] : nullptr;
    // position_ is updated through its address, and GetDataComm reads it back with ReadPosition
    // after this returns.
    return RemoteGetData(remote_, text_.get(), s.SessionConfig, s.nFormat, &position_, s.pVoiceBuf[nBufIndex], pdwLen,
                         info, pnInsertInfo);
}

}  // namespace vela
