// The catalogue queries and the counter call as the remote server answers
// them (remote_queries.cpp). Each opens a connection of its own for one
// exchange; an unreachable server gives -1 voices, 0 languages and domains,
// 0 for the voice support and the connect code for the others.
#pragma once

#include <vela/vela.h>

namespace vela {

int32_t RemoteGetVoiceCount();
int32_t RemoteGetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute);
int32_t RemoteGetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute);
// The ID has already been parsed as a GUID.
int32_t RemoteIsVoiceSupported(const char *pszVoiceID);
int32_t RemoteFindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                        char *pszVoiceID, uint16_t *pwMatchFlag);
int32_t RemoteGetLangCount();
int32_t RemoteGetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute);
int32_t RemoteGetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute);
int32_t RemoteGetDomainCount();
int32_t RemoteGetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute);
int32_t RemoteGetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute);
int32_t RemoteGetCounters(uint32_t *pCounters);

}  // namespace vela
