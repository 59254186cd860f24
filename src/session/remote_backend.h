// The remote backend: each query and each session forwarded to the
// synthesis server at the address the first Vela_Init was given. The
// backend owns that address; a session takes a copy when it opens.
#pragma once

#include <cstdint>

#include "remote/connection.h"
#include "session/backend.h"

namespace vela {

class RemoteBackend final : public Backend {
public:
    // The library's one remote backend, now speaking to server. It lives as
    // long as the library, since a remote session may still be stopped after
    // the Vela_End that follows it. The first Vela_Init sets the address
    // before it installs the backend; a session keeps its own copy.
    static RemoteBackend &At(const RemoteAddress &server);

    const RemoteAddress &server() const { return server_; }

    int32_t VoiceCount() override;
    int32_t VoiceAttribute(int32_t nIndex, VelaVoiceAttribute *out) override;
    int32_t VoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *out) override;
    int32_t IsVoiceSupported(const char *pszVoiceID) override;
    int32_t FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                      char *pszVoiceID, uint16_t *pwMatchFlag) override;
    int32_t LangCount() override;
    int32_t LangAttribute(int32_t nIndex, VelaLanguageAttribute *out) override;
    int32_t LangAttributeByValue(int32_t nValue, VelaLanguageAttribute *out) override;
    int32_t DomainCount() override;
    int32_t DomainAttribute(int32_t nIndex, VelaDomainAttribute *out) override;
    int32_t DomainAttributeByValue(int32_t nValue, VelaDomainAttribute *out) override;
    int32_t PreLoad(const char *pszVoiceID) override;
    int32_t Counters(uint32_t *pCounters) override;
    bool VoiceKnown(const char *pszVoiceID) override;
    bool DomainKnown(int32_t value) override;

    bool ChecksSettings() const override { return false; }
    bool CountsSessions() const override { return false; }
    // A remote stream with the record's own copy of the text; the record's
    // settings are the caller's in force, which the stream sends.
    int32_t OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) override;

private:
    RemoteAddress server_;
};

}  // namespace vela
