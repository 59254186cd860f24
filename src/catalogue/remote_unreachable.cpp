// Answers of the forwarded queries for a server that cannot be reached; the
// remote client's own definitions replace these weak ones.
#include "catalogue/remote_queries.h"

// Supplies fallback bodies for the forwarded queries, so that callers link and get fixed answers
// when no strong definition is present. The bodies ignore their arguments and leave output buffers
// untouched, so a caller must test the return value before reading them.
#define VELA_REMOTE_DEFAULT __attribute__((weak))

namespace vela {

// Failure is -1 here, whereas the language and domain counts below answer 0, which reads the same
// as an empty list.
VELA_REMOTE_DEFAULT int32_t RemoteGetVoiceCount() { return -1; }
VELA_REMOTE_DEFAULT int32_t RemoteGetVoiceAttribute(int32_t, VelaVoiceAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteGetVoiceAttributeByID(const char *, VelaVoiceAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteIsVoiceSupported(const char *) { return 0; }
VELA_REMOTE_DEFAULT int32_t RemoteFindVoice(int32_t, int32_t, int32_t, const char *, int32_t, char *, uint16_t *) {
    return ERR_CONNECT;
}
VELA_REMOTE_DEFAULT int32_t RemoteGetLangCount() { return 0; }
VELA_REMOTE_DEFAULT int32_t RemoteGetLangAttribute(int32_t, VelaLanguageAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteGetLangAttributeByValue(int32_t, VelaLanguageAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteGetDomainCount() { return 0; }
VELA_REMOTE_DEFAULT int32_t RemoteGetDomainAttribute(int32_t, VelaDomainAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteGetDomainAttributeByValue(int32_t, VelaDomainAttribute *) { return ERR_CONNECT; }
VELA_REMOTE_DEFAULT int32_t RemoteGetCounters(uint32_t *) { return ERR_CONNECT; }

}  // namespace vela
