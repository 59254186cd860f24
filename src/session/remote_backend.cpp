// The remote backend: each query and each session forwarded to the
// synthesis server, and the choice between the two backends.
#include <algorithm>
#include <cstring>
#include <new>

#include "base/chars.h"
#include "log/log_message.h"
#include "remote/remote.h"
#include "remote/remote_queries.h"
#include "runtime/runtime.h"
#include "session/backend.h"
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

class RemoteBackend final : public Backend {
public:
    int32_t VoiceCount() override { return RemoteGetVoiceCount(); }
    int32_t VoiceAttribute(int32_t nIndex, VelaVoiceAttribute *out) override {
        return RemoteGetVoiceAttribute(nIndex, out);
    }
    int32_t VoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *out) override {
        return RemoteGetVoiceAttributeByID(pszVoiceID, out);
    }
    int32_t IsVoiceSupported(const char *pszVoiceID) override { return RemoteIsVoiceSupported(pszVoiceID); }
    int32_t FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                      char *pszVoiceID, uint16_t *pwMatchFlag) override {
        return RemoteFindVoice(nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
    }
    int32_t LangCount() override { return RemoteGetLangCount(); }
    int32_t LangAttribute(int32_t nIndex, VelaLanguageAttribute *out) override {
        return RemoteGetLangAttribute(nIndex, out);
    }
    int32_t LangAttributeByValue(int32_t nValue, VelaLanguageAttribute *out) override {
        return RemoteGetLangAttributeByValue(nValue, out);
    }
    int32_t DomainCount() override { return RemoteGetDomainCount(); }
    int32_t DomainAttribute(int32_t nIndex, VelaDomainAttribute *out) override {
        return RemoteGetDomainAttribute(nIndex, out);
    }
    int32_t DomainAttributeByValue(int32_t nValue, VelaDomainAttribute *out) override {
        return RemoteGetDomainAttributeByValue(nValue, out);
    }
    int32_t PreLoad(const char *) override { return ERR_NOVOICE; }  // preloading is not forwarded
    int32_t Counters(uint32_t *pCounters) override { return RemoteGetCounters(pCounters); }
    bool VoiceKnown(const char *pszVoiceID) override { return RemoteIsVoiceSupported(pszVoiceID) == 1; }
    // The server's count is bounded before it is used: each listed domain
    // costs a connection of its own.
    bool DomainKnown(int32_t value) override {
        const int32_t count = std::min(RemoteGetDomainCount(), kMaxDomainValues);
        for (int32_t i = 0; i < count; ++i) {
            VelaDomainAttribute attr;
            if (RemoteGetDomainAttribute(i, &attr) == ERR_NONE && attr.nValue == value) return true;
        }
        return false;
    }

    bool ChecksSettings() const override { return false; }
    bool CountsSessions() const override { return false; }
    int32_t OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) override {
        if (!CopyText(s, content, inForce.nCodePage)) return ERR_MEMORY;
        s.SessionConfig = inForce;
        s.remote.pCancel = &s.bWaitStop;  // a stop ends the waits for the server
        return ERR_NONE;
    }
    int32_t NextBlock(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t,
                      InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) override {
        LogMessage(kLogTrace, "Now g_bRemote = %d. Use Remote Engine.\n", 1);
        *ppVoiceData = s->pVoiceBuf[nBufIndex];
        *pdwLen = s->dwVoiceBufSize;
        if (ppInsertInfo) *ppInsertInfo = s->pInsertInfoBuf[nBufIndex];
        if (pnInsertInfo) *pnInsertInfo = s->nInsertInfoCap;
        InsertInfo *info = (ppInsertInfo && pnInsertInfo) ? s->pInsertInfoBuf[nBufIndex] : nullptr;
        return RemoteGetData(s->remote, s->pszTextCopy, s->SessionConfig, s->nFormat, &s->dwReadCur,
                             s->pVoiceBuf[nBufIndex], pdwLen, info, pnInsertInfo);
    }
    int32_t CloseSession(VELASESSION &s) override { return RemoteSessionClose(s.remote); }
};

}  // namespace

Backend &RemoteBackendInstance() {
    static RemoteBackend backend;
    return backend;
}

Backend &TheBackend() { return IsRemote() ? RemoteBackendInstance() : LocalBackendInstance(); }

}  // namespace vela
