// The inner operations behind the exported calls. The exported frame probes
// and traces, then calls the operation of the same name with a leading
// underscore; these names appear in log lines. Each subsystem defines the
// operations it owns; src/api/inner_defaults.cpp answers, as the
// uninitialised library does, for those not built.
#pragma once

#include <vela/vela.h>

namespace vela {

// Lifecycle and counters
int32_t _Vela_Init(const char *pcszLibPath);
int32_t _Vela_End();
int32_t _Vela_ReConfig();
int32_t _Vela_GetCounters(uint32_t *pCounters);
// Settings
int32_t _Vela_Set(const VelaConfig *pConfig);
int32_t _Vela_Get(VelaConfig *pConfig);
int32_t _Vela_SetParam(int32_t nParam, uintptr_t dwValue);
int32_t _Vela_GetParam(int32_t nParam, uint32_t *pdwValue);
// Catalogue
int32_t _Vela_GetVoiceCount();
int32_t _Vela_GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute);
int32_t _Vela_GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute);
int32_t _Vela_IsVoiceSupported(const char *pszVoiceID);
int32_t _Vela_FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                        char *pszVoiceID, uint16_t *pwMatchFlag);
int32_t _Vela_GetLangCount();
int32_t _Vela_GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute);
int32_t _Vela_GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute);
int32_t _Vela_GetDomainCount();
int32_t _Vela_GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute);
int32_t _Vela_GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute);
int32_t _Vela_PreLoad(const char *pszVoiceID);
// Sessions
int32_t _Vela_SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                           uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);
int32_t _Vela_SessionGetData(uint32_t dwSessionID, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                             int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);
int32_t _Vela_SessionStop(uint32_t dwSessionID);
int32_t _Vela_SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes);
int32_t _Vela_SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData);
int32_t _Vela_PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                         uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
// Players
uint32_t _Vela_PlayCreate();
int32_t _Vela_PlayDestroy(uint32_t hPlay);
int32_t _Vela_PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                          uintptr_t dwUserData);
int32_t _Vela_PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag);
int32_t _Vela_PlayStop(uint32_t hPlay);
int32_t _Vela_PlayPause(uint32_t hPlay);
int32_t _Vela_PlayResume(uint32_t hPlay);
int32_t _Vela_PlayGetStatus(uint32_t hPlay);
int32_t _Vela_SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
int32_t _Vela_Play(const char *pcszText, uint32_t dwFlag);
int32_t _Vela_Stop();
int32_t _Vela_Pause();
int32_t _Vela_Resume();
int32_t _Vela_GetStatus();

}  // namespace vela
