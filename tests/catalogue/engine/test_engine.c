/* A do-nothing engine plug-in for catalogue tests: every TTSENGINE_* entry
 * point exists and succeeds. Built several times with different version
 * notes (TEST_ENGINE_VERSION_* set by the build), and once without one. */
#define VELA_ENGINE_BUILD
#include <vela/tts_engine.h>

#if defined(TEST_ENGINE_VERSION_MAJOR)
VELA_ENGINE_VERSION(TEST_ENGINE_VERSION_MAJOR, TEST_ENGINE_VERSION_MINOR, TEST_ENGINE_VERSION_BUILD,
                    TEST_ENGINE_VERSION_REVISION, TEST_ENGINE_COMPANY);
#endif

int32_t TTSENGINE_SetVoiceInfo(VelaGuid guidVoice, const char *pszExtraInfo) {
    (void)guidVoice;
    (void)pszExtraInfo;
    return 0;
}

int32_t TTSENGINE_SetDomainInfo(int32_t nDomain, const char *pszEnglishName) {
    (void)nDomain;
    (void)pszEnglishName;
    return 0;
}

int32_t TTSENGINE_Init(const char *pszEngineDir, uint32_t dwVersion) {
    (void)pszEngineDir;
    (void)dwVersion;
    return 0;
}

int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t dwReserved) {
    (void)guidVoice;
    (void)dwReserved;
    return 0;
}

int32_t TTSENGINE_SessionStart(TextSegment *pSegment, uintptr_t *phSession) {
    (void)pSegment;
    *phSession = 1;
    return 0;
}

int32_t TTSENGINE_SessionGetData(uintptr_t hSession, void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen,
                                 uint32_t *pdwTextPos, InsertInfo *pInfo, int32_t *pnInfo) {
    (void)hSession;
    (void)pBuf;
    (void)nReserveLen;
    (void)pInfo;
    *pdwLen = 0;
    *pdwTextPos = 0;
    *pnInfo = 0;
    return 0;
}

int32_t TTSENGINE_SessionStop(uintptr_t hSession) {
    (void)hSession;
    return 0;
}

int32_t TTSENGINE_End(void) { return 0; }
