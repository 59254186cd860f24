// The remote backend: each query and each session forwarded to the
// synthesis server at the backend's address.
#include "session/remote_backend.h"

#include <algorithm>

#include "remote/remote_queries.h"
#include "session/remote_stream.h"
#include "session/session.h"

namespace vela {

// The static is built on the first call; later calls return the same object with server_
// overwritten. The backend pointer that SessionStart puts in each record therefore stays valid
// when the address changes.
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
// The answer is the same whatever the argument, null included, since it is not looked at.
int32_t RemoteBackend::PreLoad(const char *) { return ERR_NOVOICE; }  // preloading is not forwarded
int32_t RemoteBackend::Counters(uint32_t *pCounters) { return RemoteGetCounters(server_, pCounters); }
// Known means a result of exactly 1; whatever else the query returns, an error code included,
// reads as not known.
bool RemoteBackend::VoiceKnown(const char *pszVoiceID) { return RemoteIsVoiceSupported(server_, pszVoiceID) == 1; }

// The server's count is bounded before it is used: each listed domain costs
// a connection of its own.
bool RemoteBackend::DomainKnown(int32_t value) {
    // The bound works from above only. A zero or negative count passes through it, runs no loop
    // step and gives false.
    const int32_t count = std::min(RemoteGetDomainCount(server_), kMaxDomainValues);
    for (int32_t i = 0; i < count; ++i) {
        VelaDomainAttribute attr;
        // attr has no initial value, so nValue is read only after ERR_NONE. An entry whose query
        // fails is passed over and the search goes on. With a count of 3 and the value in the
        // second entry, two requests are made.
        if (RemoteGetDomainAttribute(server_, i, &attr) == ERR_NONE && attr.nValue == value) return true;
    }
    // Also the answer when the queries failed, so false does not prove that the server lacks the
    // domain.
    return false;
}

// The stream gets a pointer to the record's bWaitStop, not a copy, so the record has to outlive
// its source; SessionFree keeps to this by resetting source.
int32_t RemoteBackend::OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) {
    // A stop ends the stream's waits for the server.
    s.source = RemoteStream::Open(server_, content, inForce.nCodePage, &s.bWaitStop);
    if (!s.source) return ERR_MEMORY;
    // Replaces the global settings put in by NewSessionRecord. RemoteStream::NextBlock sends this
    // record, so its code page has to be the one the text was copied with.
    s.SessionConfig = inForce;
    return ERR_NONE;
}

}  // namespace vela
