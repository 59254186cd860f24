// The remote backend: each query and each session forwarded to the
// synthesis server at the backend's address.
#include "session/remote_backend.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/chars.h"
#include "log/log_message.h"
#include "remote/remote.h"
#include "remote/remote_queries.h"
#include "session/session.h"

namespace vela {
namespace {

// Remote sessions keep their own copy of the text: UTF-16 units plus a zero
// unit for code pages 1200/1201, else bytes plus a zero byte.
bool CopyText(VELASESSION &s, const char *content, int32_t codePage) {
    const size_t bytes = TextByteLength(content, codePage);
    const size_t terminator = IsWideCodePage(codePage) ? 2 : 1;
    s.textCopyStore.reset(new (std::nothrow) char[bytes + terminator]);
    if (!s.textCopyStore) return false;
    memcpy(s.textCopyStore.get(), content, bytes);
    memset(s.textCopyStore.get() + bytes, 0, terminator);
    s.pszTextCopy = s.textCopyStore.get();
    return true;
}

}  // namespace

RemoteBackend &RemoteBackend::At(const RemoteAddress &server) {
    static RemoteBackend backend;
    backend.server_ = server;
    return backend;
}

int32_t RemoteBackend::VoiceCount() { return RemoteGetVoiceCount(server_); }
int32_t RemoteBackend::VoiceAttribute(int32_t nIndex, VelaVoiceAttribute *out) {
    return RemoteGetVoiceAttribute(server_, nIndex, out);
}
int32_t RemoteBackend::VoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *out) {
    return RemoteGetVoiceAttributeByID(server_, pszVoiceID, out);
}
int32_t RemoteBackend::IsVoiceSupported(const char *pszVoiceID) { return RemoteIsVoiceSupported(server_, pszVoiceID); }
int32_t RemoteBackend::FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                                 char *pszVoiceID, uint16_t *pwMatchFlag) {
    return RemoteFindVoice(server_, nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
}
int32_t RemoteBackend::LangCount() { return RemoteGetLangCount(server_); }
int32_t RemoteBackend::LangAttribute(int32_t nIndex, VelaLanguageAttribute *out) {
    return RemoteGetLangAttribute(server_, nIndex, out);
}
int32_t RemoteBackend::LangAttributeByValue(int32_t nValue, VelaLanguageAttribute *out) {
    return RemoteGetLangAttributeByValue(server_, nValue, out);
}
int32_t RemoteBackend::DomainCount() { return RemoteGetDomainCount(server_); }
int32_t RemoteBackend::DomainAttribute(int32_t nIndex, VelaDomainAttribute *out) {
    return RemoteGetDomainAttribute(server_, nIndex, out);
}
int32_t RemoteBackend::DomainAttributeByValue(int32_t nValue, VelaDomainAttribute *out) {
    return RemoteGetDomainAttributeByValue(server_, nValue, out);
}
int32_t RemoteBackend::PreLoad(const char *) { return ERR_NOVOICE; }  // preloading is not forwarded
int32_t RemoteBackend::Counters(uint32_t *pCounters) { return RemoteGetCounters(server_, pCounters); }
bool RemoteBackend::VoiceKnown(const char *pszVoiceID) { return RemoteIsVoiceSupported(server_, pszVoiceID) == 1; }

// The server's count is bounded before it is used: each listed domain costs
// a connection of its own.
bool RemoteBackend::DomainKnown(int32_t value) {
    const int32_t count = std::min(RemoteGetDomainCount(server_), kMaxDomainValues);
    for (int32_t i = 0; i < count; ++i) {
        VelaDomainAttribute attr;
        if (RemoteGetDomainAttribute(server_, i, &attr) == ERR_NONE && attr.nValue == value) return true;
    }
    return false;
}

int32_t RemoteBackend::OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) {
    if (!CopyText(s, content, inForce.nCodePage)) return ERR_MEMORY;
    s.SessionConfig = inForce;
    s.remote.server = server_;        // the session keeps its server to the end
    s.remote.pCancel = &s.bWaitStop;  // a stop ends the waits for the server
    return ERR_NONE;
}

int32_t RemoteBackend::NextBlock(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t,
                                 InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    LogMessage(kLogTrace, "Now g_bRemote = %d. Use Remote Engine.\n", 1);
    *ppVoiceData = s->pVoiceBuf[nBufIndex];
    *pdwLen = s->dwVoiceBufSize;
    if (ppInsertInfo) *ppInsertInfo = s->pInsertInfoBuf[nBufIndex];
    if (pnInsertInfo) *pnInsertInfo = s->nInsertInfoCap;
    InsertInfo *info = (ppInsertInfo && pnInsertInfo) ? s->pInsertInfoBuf[nBufIndex] : nullptr;
    return RemoteGetData(s->remote, s->pszTextCopy, s->SessionConfig, s->nFormat, &s->dwReadCur,
                         s->pVoiceBuf[nBufIndex], pdwLen, info, pnInsertInfo);
}

int32_t RemoteBackend::CloseSession(VELASESSION &s) { return RemoteSessionClose(s.remote); }

}  // namespace vela
