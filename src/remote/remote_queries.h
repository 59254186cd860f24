// The catalogue queries and the counter call as the remote server at an
// address answers them (remote_queries.cpp). Each opens a connection of its
// own for one exchange; an unreachable server gives -1 voices, 0 languages
// and domains, 0 for the voice support and the connect code for the others.
#pragma once

#include <vela/vela.h>

#include "remote/connection.h"

namespace vela {

int32_t RemoteGetVoiceCount(const RemoteAddress &server);
int32_t RemoteGetVoiceAttribute(const RemoteAddress &server, int32_t nIndex, VelaVoiceAttribute *pAttribute);
int32_t RemoteGetVoiceAttributeByID(const RemoteAddress &server, const char *pszVoiceID,
                                    VelaVoiceAttribute *pAttribute);
// The ID has already been parsed as a GUID.
int32_t RemoteIsVoiceSupported(const RemoteAddress &server, const char *pszVoiceID);
int32_t RemoteFindVoice(const RemoteAddress &server, int32_t nLanguage, int32_t nGender, int32_t nAge,
                        const char *szName, int32_t nDomain, char *pszVoiceID, uint16_t *pwMatchFlag);
int32_t RemoteGetLangCount(const RemoteAddress &server);
int32_t RemoteGetLangAttribute(const RemoteAddress &server, int32_t nIndex, VelaLanguageAttribute *pAttribute);
int32_t RemoteGetLangAttributeByValue(const RemoteAddress &server, int32_t nValue, VelaLanguageAttribute *pAttribute);
int32_t RemoteGetDomainCount(const RemoteAddress &server);
int32_t RemoteGetDomainAttribute(const RemoteAddress &server, int32_t nIndex, VelaDomainAttribute *pAttribute);
int32_t RemoteGetDomainAttributeByValue(const RemoteAddress &server, int32_t nValue, VelaDomainAttribute *pAttribute);
int32_t RemoteGetCounters(const RemoteAddress &server, uint32_t *pCounters);

}  // namespace vela
