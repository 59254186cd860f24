// The backend: where the library's answers and audio come from. The local
// backend asks the catalogue and the loaded engines; the remote backend
// forwards to the synthesis server named by the library path. The first
// Vela_Init chooses one and installs it; the exported calls make their own
// checks (initialised, arguments) and then ask the installed backend, so
// nothing else tests which mode the library is in.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

struct VELASESSION;

// Domain values are 0..31: a listing longer than this only repeats values.
constexpr int32_t kMaxDomainValues = 32;

class Backend {
public:
    virtual ~Backend() = default;

    // Catalogue queries, on arguments the caller has checked: a count, or
    // ERR_INVALIDPARAM when there is no entry to fill.
    virtual int32_t VoiceCount() = 0;
    virtual int32_t VoiceAttribute(int32_t nIndex, VelaVoiceAttribute *out) = 0;
    virtual int32_t VoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *out) = 0;
    // 1 or 0; pszVoiceID is GUID text.
    virtual int32_t IsVoiceSupported(const char *pszVoiceID) = 0;
    virtual int32_t FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                              char *pszVoiceID, uint16_t *pwMatchFlag) = 0;
    virtual int32_t LangCount() = 0;
    virtual int32_t LangAttribute(int32_t nIndex, VelaLanguageAttribute *out) = 0;
    virtual int32_t LangAttributeByValue(int32_t nValue, VelaLanguageAttribute *out) = 0;
    virtual int32_t DomainCount() = 0;
    virtual int32_t DomainAttribute(int32_t nIndex, VelaDomainAttribute *out) = 0;
    virtual int32_t DomainAttributeByValue(int32_t nValue, VelaDomainAttribute *out) = 0;
    virtual int32_t PreLoad(const char *pszVoiceID) = 0;
    // Vela_GetCounters after the initialised check.
    virtual int32_t Counters(uint32_t *pCounters) = 0;

    // For the settings rules, on an initialised library: a voice ID (GUID
    // text) this backend can speak with, a domain value (0..31) it knows.
    virtual bool VoiceKnown(const char *pszVoiceID) = 0;
    virtual bool DomainKnown(int32_t value) = 0;

    // Sessions. Whether a start checks the caller's whole settings record
    // itself (a server checks what it is sent).
    virtual bool ChecksSettings() const = 0;
    // Whether its sessions count for Vela_GetCounters and Vela_End, and an
    // asynchronous one's stop waits for the players bound to it.
    virtual bool CountsSessions() const = 0;
    // Puts the session's block source into a new record (settings, buffers,
    // mode and format aside): a segment driver over the text's segments, or
    // a stream to the server with the record's own copy of the text. The
    // start's code; on an error the record is dropped. The record's source
    // does the rest of the session's work.
    virtual int32_t OpenSession(VELASESSION &s, const char *content, const VelaConfig &inForce) = 0;
};

// The local implementation (local_backend.cpp); the remote one is
// session/remote_backend.h.
Backend &LocalBackendInstance();

// The backend chosen by the first Vela_Init, installed under the init lock
// before the library counts as initialised and removed (null) by the real
// end. A test that sets up the library state without Vela_Init installs one
// itself.
void InstallBackend(Backend *backend);
// The installed backend, null when there is none.
Backend *InstalledBackend();
// The installed backend, for calls that have found the library initialised.
Backend &TheBackend();

}  // namespace vela
