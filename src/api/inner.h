// The inner operations behind the exported calls. The exported frame probes
// and traces, then calls the operation of the same name in vela::inner (log
// lines name them "_Vela_<name>"). Each file of the export layer defines the
// operations it owns.
#pragma once

#include <vela/vela.h>

namespace vela {
namespace inner {

// Lifecycle and counters
int32_t Init(const char *pcszLibPath);
int32_t End();
int32_t ReConfig();
int32_t GetCounters(uint32_t *pCounters);
// Settings
int32_t Set(const VelaConfig *pConfig);
int32_t Get(VelaConfig *pConfig);
int32_t SetParam(int32_t nParam, uintptr_t dwValue);
int32_t GetParam(int32_t nParam, uint32_t *pdwValue);
// Catalogue
int32_t GetVoiceCount();
int32_t GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute);
int32_t GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute);
int32_t IsVoiceSupported(const char *pszVoiceID);
int32_t FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                  char *pszVoiceID, uint16_t *pwMatchFlag);
int32_t GetLangCount();
int32_t GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute);
int32_t GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute);
int32_t GetDomainCount();
int32_t GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute);
int32_t GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute);
int32_t PreLoad(const char *pszVoiceID);
// Sessions
int32_t SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                     uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);
// SessionStart on the settings its frame read once (pConfig's copy, or the
// global record's when pConfig is null).
int32_t SessionStartIn(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                       const VelaConfig &inForce, uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);
int32_t SessionGetData(uint32_t dwSessionID, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                       int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);
int32_t SessionStop(uint32_t dwSessionID);
int32_t SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes);
int32_t SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData);
int32_t PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                   uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
// PlayToFile on the settings its frame read once, as SessionStartIn.
int32_t PlayToFileIn(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                     const VelaConfig &inForce, uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
// Players
uint32_t PlayCreate();
int32_t PlayDestroy(uint32_t hPlay);
int32_t PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                    uintptr_t dwUserData);
int32_t PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag);
int32_t PlayStop(uint32_t hPlay);
int32_t PlayPause(uint32_t hPlay);
int32_t PlayResume(uint32_t hPlay);
int32_t PlayGetStatus(uint32_t hPlay);
int32_t SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
int32_t Play(const char *pcszText, uint32_t dwFlag);
int32_t Stop();
int32_t Pause();
int32_t Resume();
int32_t GetStatus();

}  // namespace inner

}  // namespace vela
