// The remote backend: each query forwarded to the synthesis server, and the
// choice between the two backends.
#include <algorithm>

#include "remote/remote_queries.h"
#include "runtime/runtime.h"
#include "session/backend.h"

namespace vela {
namespace {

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
};

}  // namespace

Backend &RemoteBackendInstance() {
    static RemoteBackend backend;
    return backend;
}

Backend &TheBackend() { return IsRemote() ? RemoteBackendInstance() : LocalBackendInstance(); }

}  // namespace vela
