/*
 * vela.h - the public interface of libVela_ML, the Vela text-to-speech library.
 *
 * Every call returns an error code (ERR_*) unless its comment says it returns
 * a count, a handle, a status or a truth value. Calls may come from any thread.
 * The library works locally (Vela_Init with a directory holding the voice
 * catalogue) or forwards everything to a synthesis server (Vela_Init with
 * "a.b.c.d:port").
 *
 * Compiles as C99 and as C++.
 */
#ifndef VELA_VELA_H
#define VELA_VELA_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VELA_API __attribute__((visibility("default")))
#else
#define VELA_API
#endif

/* ------------------------------------------------------------------------ */
/* Error codes: one code space for every call, local and remote.             */
/* X(code, name, short description). The numbers are fixed.                 */
/* ------------------------------------------------------------------------ */
#define VELA_ERROR_TABLE(X)                                                       \
    X(0, ERR_NONE, "success")                                                     \
    X(1, ERR_ALREADYINIT, "library already initialised (reference count raised)") \
    X(2, ERR_NOTINIT, "library not initialised")                                  \
    X(3, ERR_MEMORY, "out of memory")                                             \
    X(4, ERR_INVALIDHWND, "not a window handle")                                  \
    X(6, ERR_VOICEINIT, "the voice's engine failed to start")                     \
    X(8, ERR_BUSY, "busy: sessions open, a player active or a call in progress")  \
    X(9, ERR_PLAYSTATE, "call does not fit the current state")                    \
    X(10, ERR_MARKUP, "markup document cannot be read")                           \
    X(11, ERR_OPENFILE, "output file cannot be created")                          \
    X(12, ERR_WRITEFILE, "writing the output file failed")                        \
    X(13, ERR_FORMAT, "audio format number out of range")                         \
    X(14, ERR_INVALIDSESSION, "not a live session")                               \
    X(16, ERR_MORETEXT, "a block was delivered and more follows")                 \
    X(17, ERR_INVALIDSETTING, "settings value out of range")                      \
    X(18, ERR_OPENDEVICE, "sound device cannot be opened")                        \
    X(20, ERR_PAUSEDEVICE, "sound device refused to pause")                       \
    X(21, ERR_RESUMEDEVICE, "sound device refused to resume")                     \
    X(22, ERR_CREATETHREAD, "worker thread cannot be started")                    \
    X(24, ERR_NOVOICE, "no such voice, language or domain")                       \
    X(27, ERR_INVALIDPARAM, "invalid argument")                                   \
    X(29, ERR_WINSOCK, "socket library cannot be started")                        \
    X(30, ERR_SOCKET, "connection slot in use or no socket")                      \
    X(31, ERR_CONNECT, "server cannot be reached")                                \
    X(32, ERR_SERVERREFUSED, "server refused the connection")                     \
    X(33, ERR_SERVERERROR, "server answered the connection with an error")        \
    X(34, ERR_SEND, "sending a request failed")                                   \
    X(35, ERR_RECEIVE, "receiving failed or reply malformed")                     \
    X(36, ERR_SERVERSHUTDOWN, "server is shutting down")                          \
    X(37, ERR_OUTOFTIME, "server timed out")                                      \
    X(38, ERR_SERVERCONFIG, "server did not accept the settings")                 \
    X(39, ERR_SYNTEXT, "server returned an unexpected code during synthesis")     \
    X(40, ERR_VERSION, "settings record version is not 4")                        \
    X(44, ERR_ENGINE, "engine failed")                                            \
    X(46, ERR_SESSIONMODE, "call does not fit the session's delivery mode")       \
    X(47, ERR_CONFIGFILE, "configuration or text file cannot be opened")          \
    X(48, ERR_ABORTED, "synthesis stopped by a callback or a stop request")       \
    X(54, ERR_INVALIDPLAYHANDLE, "not a play handle")

enum VelaErrorCode {
#define VELA_X_ENUM(code, name, text) name = code,
    VELA_ERROR_TABLE(VELA_X_ENUM)
#undef VELA_X_ENUM
};

/* Notification codes (callbacks and WM_PLAYNOTIFY). */
#define NOTIFY_BEGIN 0     /* param: total text bytes to be read */
#define NOTIFY_END 1       /* param: result code synthesis ended with */
#define NOTIFY_SENTEND 2   /* param: text position of the stretch just completed */
#define NOTIFY_SENTBEGIN 3 /* param: new text position */
#define NOTIFY_INFO0 4     /* an insert-info record of type 0 was reached */
#define NOTIFY_INFO1 5     /* an insert-info record of type 1 was reached */
#define NOTIFY_DATA 7      /* a block of audio (data callback only) */

/* Window message posted to a player's window: wParam = code, lParam = param. */
#define WM_PLAYNOTIFY 0x4D99

/* dwFlag: delivery mode (mask 0xF000). */
#define PLAYMODE_MASK 0xF000
#define PLAYMODE_PULL 0x0000
#define PLAYMODE_ASYNC 0x1000
#define PLAYMODE_SYNC 0x2000
/* dwFlag: content kind (mask 0x0F00). */
#define PLAYCONTENT_MASK 0x0F00
#define PLAYCONTENT_TEXT 0x0000
#define PLAYCONTENT_TEXTFILE 0x0100
#define PLAYCONTENT_RESERVED 0x0200
/* dwFlag: players stop a running playback first (mask 0x00F0). */
#define PLAYFLAG_MASK 0x00F0
#define PLAYFLAG_STOPFIRST 0x0010
/* dwFlag of Vela_PlayToFile: file format (mask 0x000F). */
#define FILEFORMAT_MASK 0x000F
#define FILEFORMAT_DEFAULT 0
#define FILEFORMAT_RAW 1
#define FILEFORMAT_WAV 2

/* Player status (Vela_PlayGetStatus, Vela_GetStatus). */
#define PLAYSTATUS_PLAYING 1
#define PLAYSTATUS_PAUSED 2
#define PLAYSTATUS_IDLE 3

/* Audio formats (nFormat). Engines deliver 16-bit PCM at 16000 Hz. */
#define FORMAT_DEFAULT 0    /* 16-bit linear PCM, 16000 Hz, unconverted */
#define FORMAT_VOX_6K 1     /* Dialogic 4-bit ADPCM, 6000 Hz */
#define FORMAT_VOX_8K 2     /* Dialogic 4-bit ADPCM, 8000 Hz */
#define FORMAT_ALAW_8K 3    /* G.711 A-law, 8000 Hz */
#define FORMAT_ULAW_8K 4    /* G.711 mu-law, 8000 Hz */
#define FORMAT_PCM8_8K 5    /* 8-bit unsigned linear, 8000 Hz */
#define FORMAT_PCM16_8K 6   /* 16-bit linear, 8000 Hz */
#define FORMAT_PCM8_16K 7   /* 8-bit unsigned linear, 16000 Hz */
#define FORMAT_PCM16_16K 8  /* 16-bit linear, 16000 Hz */
#define FORMAT_PCM8_11K 9   /* 8-bit unsigned linear, 11025 Hz */
#define FORMAT_PCM16_11K 10 /* 16-bit linear, 11025 Hz */
#define FORMAT_COUNT 11

/* The audio formats, one row each: X(number, name, bits per sample,
 * samples per second, coding, WAVE format tag, WAVE header bytes, text).
 * coding is one of the words Linear, G711, Adpcm; the header bytes are the
 * size of the header a file of the format gets when it has one (0: the
 * format is always written raw). */
#define VELA_FORMAT_TABLE(X)                                                             \
    X(FORMAT_DEFAULT, "default", 16, 16000, Linear, 1, 44, "16-bit linear PCM")           \
    X(FORMAT_VOX_6K, "vox6k", 4, 6000, Adpcm, 0, 0, "Dialogic ADPCM")                     \
    X(FORMAT_VOX_8K, "vox8k", 4, 8000, Adpcm, 0, 0, "Dialogic ADPCM")                     \
    X(FORMAT_ALAW_8K, "alaw", 8, 8000, G711, 6, 46, "G.711 A-law")                        \
    X(FORMAT_ULAW_8K, "ulaw", 8, 8000, G711, 7, 46, "G.711 mu-law")                       \
    X(FORMAT_PCM8_8K, "pcm8-8k", 8, 8000, Linear, 1, 44, "8-bit unsigned linear PCM")     \
    X(FORMAT_PCM16_8K, "pcm16-8k", 16, 8000, Linear, 1, 44, "16-bit linear PCM")          \
    X(FORMAT_PCM8_16K, "pcm8-16k", 8, 16000, Linear, 1, 44, "8-bit unsigned linear PCM")  \
    X(FORMAT_PCM16_16K, "pcm16k", 16, 16000, Linear, 1, 44, "16-bit linear PCM")          \
    X(FORMAT_PCM8_11K, "pcm8-11k", 8, 11025, Linear, 1, 44, "8-bit unsigned linear PCM")  \
    X(FORMAT_PCM16_11K, "pcm16-11k", 16, 11025, Linear, 1, 44, "16-bit linear PCM")

/* Code pages accepted in nCodePage. */
#define VELA_CP_GBK 936
#define VELA_CP_BIG5 950
#define VELA_CP_SJIS 932
#define VELA_CP_KOREAN 949
#define VELA_CP_WESTERN 1252
#define VELA_CP_UTF16LE 1200
#define VELA_CP_UTF16BE 1201
#define VELA_CP_UTF8 65001
/* The same, as a list: X(code page) for each. */
#define VELA_CODEPAGE_TABLE(X)                                                                    \
    X(VELA_CP_GBK) X(VELA_CP_BIG5) X(VELA_CP_SJIS) X(VELA_CP_KOREAN) X(VELA_CP_WESTERN) X(VELA_CP_UTF16LE) \
        X(VELA_CP_UTF16BE) X(VELA_CP_UTF8)

/* Settings-record layout version. */
#define VELA_CONFIG_VERSION 4

/* Buffer sizes of text fields. */
#define VELA_VOICEID_LEN 40 /* voice-ID text buffer, 36 characters + NUL */
#define VELA_NAME_LEN 32
#define VELA_PATH_LEN 260

/* Vela_SetParam / Vela_GetParam indexes. */
#define VELA_PARAM_CODEPAGE 0
#define VELA_PARAM_VOICEID 1 /* value: address of the voice-ID text */
#define VELA_PARAM_PITCH 2
#define VELA_PARAM_VOLUME 3
#define VELA_PARAM_SPEED 4
#define VELA_PARAM_PUNCMODE 5
#define VELA_PARAM_DIGITMODE 6
#define VELA_PARAM_ENGMODE 7
#define VELA_PARAM_TAGMODE 8
#define VELA_PARAM_DOMAIN 9
#define VELA_PARAM_TRYTIMES 10
#define VELA_PARAM_IDLETIME 11
#define VELA_PARAM_AUTORECONNECT 12
#define VELA_PARAM_VOICESTYLE 13
#define VELA_PARAM_BACKAUDIO 14
#define VELA_PARAM_BACKAUDIOVOLUME 15
#define VELA_PARAM_BACKAUDIOFLAG 16
#define VELA_PARAM_VOICEBUFSIZE 17
#define VELA_PARAM_INSERTINFOSIZE 18

/* ------------------------------------------------------------------------ */
/* Records. Little-endian, no gaps; sizes and offsets are fixed.             */
/* ------------------------------------------------------------------------ */

/* Synthesis settings record, 92 bytes. */
typedef struct VelaConfig {
    uint16_t wVersion;        /* must be 4 */
    uint16_t nCodePage;       /* code page of the text (936 default) */
    char VoiceID[40];         /* voice GUID text, NUL-terminated when shorter */
    int16_t nDomain;          /* domain value 0..31 */
    int16_t nPitch;           /* 0..9, default 5 */
    int16_t nVolume;          /* 0..9, default 5 */
    int16_t nSpeed;           /* 0..9, default 5 */
    int16_t nPuncMode;        /* 0..3 */
    int16_t nDigitMode;       /* 0..3 */
    int16_t nEngMode;         /* 0..3 */
    int16_t nTagMode;         /* 0 auto, 1 inline tags, 2 SSML, 3 plain, 4 Tessel */
    int16_t nTryTimes;        /* remote: connection retries 0..100, default 10 */
    int16_t nIdleTime;        /* remote: reply wait in minutes 0..60, default 10 */
    uint32_t bAutoReconnect;  /* remote: reconnect and repeat once on failure */
    int16_t nVoiceStyle;      /* 0 or 1, default 1 */
    int16_t nBackAudio;       /* background audio item, 0 = none, 1..10000 */
    int16_t nBackAudioVolume; /* percent, default 50 */
    uint16_t nBackAudioFlag;  /* 0 or 1, default 1 */
    int16_t nVoiceBufSize;    /* KiB per session audio buffer, 0 = 128 */
    int16_t nInsertInfoSize;  /* insert-info entries per buffer, 0 = 100 */
    uint16_t wReserved[6];    /* must be 0 */
} VelaConfig;

/* Insert information returned beside each audio block, 12 bytes. */
#ifndef VELA_INSERTINFO_DEFINED
#define VELA_INSERTINFO_DEFINED
typedef struct InsertInfo {
    uint32_t nInfoType;    /* 0 or 1 (NOTIFY_INFO0 / NOTIFY_INFO1) */
    uint32_t dwInfoValue;  /* value carried by the record */
    uint32_t dwInfoOffset; /* byte offset inside the block where it takes effect */
} InsertInfo;
#endif

/* Voice attributes, 380 bytes. */
typedef struct VelaVoiceAttribute {
    char szName[32];
    char szVoiceID[39];    /* GUID text, 36 characters */
    uint8_t nVersion;      /* definition version, 255 when none */
    uint16_t nGender;      /* 0 female, 1 male, 2 neutral */
    uint16_t nAge;         /* 0 baby, 1 child, 2 young, 3 adult, 4 old */
    uint32_t dwDomainMask; /* bit d: serves domain d */
    int32_t nLanguage;     /* language value */
    char szVendor[32];     /* engine company name (may be empty) */
    char szDLLName[256];   /* engine library path */
    uint32_t dwVersionMS;  /* engine file version, major << 16 | minor */
    uint32_t dwVersionLS;  /* engine file version, build << 16 | revision */
} VelaVoiceAttribute;

/* Language attributes, 324 bytes. */
typedef struct VelaLanguageAttribute {
    int32_t nValue;
    char szName[32];
    char szEnglishName[32];
    char szXMLLang[256]; /* ';'-separated language tags */
} VelaLanguageAttribute;

/* Domain attributes, 68 bytes. */
typedef struct VelaDomainAttribute {
    int32_t nValue; /* 0..31 */
    char szName[32];
    char szEnglishName[32];
} VelaDomainAttribute;

#ifdef __cplusplus
#define VELA_STATIC_ASSERT static_assert
#else
#define VELA_STATIC_ASSERT _Static_assert
#endif
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L) || defined(__GNUC__)
VELA_STATIC_ASSERT(sizeof(VelaConfig) == 92, "VelaConfig is 92 bytes");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nCodePage) == 2, "nCodePage");
VELA_STATIC_ASSERT(offsetof(VelaConfig, VoiceID) == 4, "VoiceID");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nDomain) == 44, "nDomain");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nPitch) == 46, "nPitch");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nVolume) == 48, "nVolume");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nSpeed) == 50, "nSpeed");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nPuncMode) == 52, "nPuncMode");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nDigitMode) == 54, "nDigitMode");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nEngMode) == 56, "nEngMode");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nTagMode) == 58, "nTagMode");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nTryTimes) == 60, "nTryTimes");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nIdleTime) == 62, "nIdleTime");
VELA_STATIC_ASSERT(offsetof(VelaConfig, bAutoReconnect) == 64, "bAutoReconnect");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nVoiceStyle) == 68, "nVoiceStyle");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nBackAudio) == 70, "nBackAudio");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nBackAudioVolume) == 72, "nBackAudioVolume");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nBackAudioFlag) == 74, "nBackAudioFlag");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nVoiceBufSize) == 76, "nVoiceBufSize");
VELA_STATIC_ASSERT(offsetof(VelaConfig, nInsertInfoSize) == 78, "nInsertInfoSize");
VELA_STATIC_ASSERT(offsetof(VelaConfig, wReserved) == 80, "wReserved");
VELA_STATIC_ASSERT(sizeof(InsertInfo) == 12, "InsertInfo is 12 bytes");
VELA_STATIC_ASSERT(offsetof(InsertInfo, dwInfoValue) == 4, "dwInfoValue");
VELA_STATIC_ASSERT(offsetof(InsertInfo, dwInfoOffset) == 8, "dwInfoOffset");
VELA_STATIC_ASSERT(sizeof(VelaVoiceAttribute) == 380, "VelaVoiceAttribute is 380 bytes");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, szVoiceID) == 32, "szVoiceID");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, nVersion) == 71, "nVersion");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, nGender) == 72, "nGender");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, nAge) == 74, "nAge");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, dwDomainMask) == 76, "dwDomainMask");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, nLanguage) == 80, "nLanguage");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, szVendor) == 84, "szVendor");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, szDLLName) == 116, "szDLLName");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, dwVersionMS) == 372, "dwVersionMS");
VELA_STATIC_ASSERT(offsetof(VelaVoiceAttribute, dwVersionLS) == 376, "dwVersionLS");
VELA_STATIC_ASSERT(sizeof(VelaLanguageAttribute) == 324, "VelaLanguageAttribute is 324 bytes");
VELA_STATIC_ASSERT(offsetof(VelaLanguageAttribute, szName) == 4, "szName");
VELA_STATIC_ASSERT(offsetof(VelaLanguageAttribute, szEnglishName) == 36, "szEnglishName");
VELA_STATIC_ASSERT(offsetof(VelaLanguageAttribute, szXMLLang) == 68, "szXMLLang");
VELA_STATIC_ASSERT(sizeof(VelaDomainAttribute) == 68, "VelaDomainAttribute is 68 bytes");
VELA_STATIC_ASSERT(offsetof(VelaDomainAttribute, szName) == 4, "szName");
VELA_STATIC_ASSERT(offsetof(VelaDomainAttribute, szEnglishName) == 36, "szEnglishName");
#endif

/* Window handles (VelaHwnd), messages and the calling thread's queue. */
#include "vela_window.h"

/* Data callback of Vela_SessionExec; return 0 to stop synthesis. */
typedef int32_t (*VelaDataProc)(uint32_t dwSessionID, uint32_t nCode, uint32_t dwParam, const void *pData,
                                uint32_t dwLen, const InsertInfo *pInfo, int32_t nInfo, uintptr_t dwUserData);
/* Notification callback of players and Vela_PlayToFile; return 0 to stop. */
typedef int32_t (*VelaNotifyProc)(uint32_t nCode, uint32_t dwParam, uintptr_t dwUserData);

/* ------------------------------------------------------------------------ */
/* Lifecycle and counters                                                     */
/* ------------------------------------------------------------------------ */

/* Start the library. pcszLibPath: catalogue directory, "a.b.c.d:port" of a
 * synthesis server, or NULL/"" for the LibPath4 of Vela.cfg. Reference
 * counted: a second call returns ERR_ALREADYINIT and raises the count. */
VELA_API int32_t Vela_Init(const char *pcszLibPath);
/* Match one Vela_Init; the last one ends the library. ERR_BUSY while local
 * sessions are open, or a player's playback, a file synthesis or a callback
 * synthesis (local or remote, either form) is still running. One that has
 * begun its NOTIFY_END notification no longer refuses: the call waits until
 * that callback has returned and its worker thread has ended. Called from
 * inside that NOTIFY_END callback itself it returns ERR_BUSY (it would wait
 * for itself). */
VELA_API int32_t Vela_End(void);
/* Re-read the log settings of Vela.cfg; ERR_NOTINIT before Vela_Init. */
VELA_API int32_t Vela_ReConfig(void);
/* Store the number of open synthesis sessions in *pCounters. */
VELA_API int32_t Vela_GetCounters(uint32_t *pCounters);
/* Kept for old callers: always 0. */
VELA_API int32_t Vela_LoadBalanceInit(uint32_t dwValue1, uint32_t dwValue2);
VELA_API int32_t Vela_LoadBalanceEnd(void);

/* ------------------------------------------------------------------------ */
/* Settings                                                                   */
/* ------------------------------------------------------------------------ */

/* Validate and store a whole settings record; 0xFFFF (0xFFFFFFFF for
 * bAutoReconnect) in a keep-able field leaves it unchanged. Fields are stored
 * as they pass, so a failure leaves the earlier ones changed. */
VELA_API int32_t Vela_Set(const VelaConfig *pConfig);
/* Copy the global settings record out. */
VELA_API int32_t Vela_Get(VelaConfig *pConfig);
/* Set one field by index (VELA_PARAM_*). For VELA_PARAM_VOICEID dwValue is
 * the address of the voice-ID text. */
VELA_API int32_t Vela_SetParam(int32_t nParam, uintptr_t dwValue);
/* Read one field by index; for VELA_PARAM_VOICEID pdwValue must point to a
 * 40-byte buffer. */
VELA_API int32_t Vela_GetParam(int32_t nParam, uint32_t *pdwValue);

/* ------------------------------------------------------------------------ */
/* Catalogue queries                                                          */
/* ------------------------------------------------------------------------ */

VELA_API int32_t Vela_GetVoiceCount(void); /* count; 0 when not initialised */
VELA_API int32_t Vela_GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute);
VELA_API int32_t Vela_GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute);
/* Truth value: 1 when the voice ID is in the catalogue. */
VELA_API int32_t Vela_IsVoiceSupported(const char *pszVoiceID);
/* Choose the voice that best fits; -1 (or a NULL/empty name) means any.
 * *pwMatchFlag receives how far the match went (0xFFFF none, 0 language ..
 * 4 everything including the domain). pszVoiceID receives 37 bytes. */
VELA_API int32_t Vela_FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                                char *pszVoiceID, uint16_t *pwMatchFlag);
VELA_API int32_t Vela_GetLangCount(void); /* count */
VELA_API int32_t Vela_GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute);
VELA_API int32_t Vela_GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute);
VELA_API int32_t Vela_GetDomainCount(void); /* count */
VELA_API int32_t Vela_GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute);
VELA_API int32_t Vela_GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute);
/* Start a voice's engine ahead of use; may return the engine's own code. */
VELA_API int32_t Vela_PreLoad(const char *pszVoiceID);

/* ------------------------------------------------------------------------ */
/* Synthesis sessions                                                         */
/* ------------------------------------------------------------------------ */

/* Start a session on a text (or, with PLAYCONTENT_TEXTFILE, a text file).
 * pConfig may be NULL for the global settings. dwFlag: PLAYMODE_* |
 * PLAYCONTENT_*. Receives the session handle and the format's bits per
 * sample and sample rate. */
VELA_API int32_t Vela_SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat,
                                   const VelaConfig *pConfig, uint32_t dwFlag, int32_t *pnBitsPerSample,
                                   int32_t *pnSamplesPerSec);
/* Pull the next block into buffer pair nBufIndex (0 or 1). ERR_MORETEXT: a
 * block was delivered and more follows; ERR_NONE: complete. The audio begins
 * nReserveLen bytes after *ppVoiceData. */
VELA_API int32_t Vela_SessionGetData(uint32_t dwSessionID, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                                     int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);
/* End and free a session. */
VELA_API int32_t Vela_SessionStop(uint32_t dwSessionID);
/* Number of text bytes synthesis has reached. */
VELA_API int32_t Vela_SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes);
/* Drive a PLAYMODE_ASYNC / PLAYMODE_SYNC session with a data callback. */
VELA_API int32_t Vela_SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData);
/* Synthesise a text into a file (FILEFORMAT_* in dwFlag & 0x000F). */
VELA_API int32_t Vela_PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat,
                                 const VelaConfig *pConfig, uint32_t dwFlag, VelaNotifyProc lpfnCallback,
                                 uintptr_t dwUserData);

/* ------------------------------------------------------------------------ */
/* Players                                                                    */
/* ------------------------------------------------------------------------ */

VELA_API uint32_t Vela_PlayCreate(void); /* play handle, 0 on failure */
VELA_API int32_t Vela_PlayDestroy(uint32_t hPlay);
VELA_API int32_t Vela_PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                                  uintptr_t dwUserData);
VELA_API int32_t Vela_PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag);
VELA_API int32_t Vela_PlayStop(uint32_t hPlay);
VELA_API int32_t Vela_PlayPause(uint32_t hPlay);
VELA_API int32_t Vela_PlayResume(uint32_t hPlay);
VELA_API int32_t Vela_PlayGetStatus(uint32_t hPlay); /* PLAYSTATUS_* */

/* The single-player calls work on one default player kept by the library. */
VELA_API int32_t Vela_SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
VELA_API int32_t Vela_Play(const char *pcszText, uint32_t dwFlag);
VELA_API int32_t Vela_Stop(void);
VELA_API int32_t Vela_Pause(void);
VELA_API int32_t Vela_Resume(void);
VELA_API int32_t Vela_GetStatus(void); /* PLAYSTATUS_* */

#ifdef __cplusplus
}
#endif

#endif /* VELA_VELA_H */
