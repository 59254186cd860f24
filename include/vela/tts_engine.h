/*
 * tts_engine.h - what a Vela engine plug-in exports and what it receives.
 *
 * An engine is a shared library named by the DLL element of a voice
 * definition. It exports the TTSENGINE_* functions below by name (all but
 * TTSENGINE_SetVoiceInfo and TTSENGINE_SetDomainInfo are required) and
 * carries a version note written with VELA_ENGINE_VERSION; engines older
 * than 4.0.1.0, or without the note, are refused.
 *
 * Call order: TTSENGINE_SetVoiceInfo per voice of the engine,
 * TTSENGINE_SetDomainInfo per domain, TTSENGINE_Init once; then for each
 * segment TTSENGINE_SessionStart, TTSENGINE_SessionGetData until it returns
 * anything but ERR_MORETEXT (16), TTSENGINE_SessionStop; TTSENGINE_End when
 * the library unloads the engine.
 *
 * Audio is always 16-bit signed linear PCM, mono, 16000 samples per second.
 */
#ifndef VELA_TTS_ENGINE_H
#define VELA_TTS_ENGINE_H

#include "vela.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Interface version passed to TTSENGINE_Init; also the lowest engine
 * version accepted (4.0.1.0, packed one byte per part). */
#define TTSENGINE_INTERFACE_VERSION 0x04000100u

/* A voice ID: 16 bytes, little-endian fields. */
typedef struct VelaGuid {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} VelaGuid;

/* Kinds of insert item (InsertItem.wKind). Value kinds 3..8 carry a setting
 * in dwValue (INSERT_NO_VALUE: no value given). Element kinds from 100 on mark
 * the start (dwValue 0) or end (dwValue 1) of a markup element unless noted. */
enum InsertKind {
    INSERT_RESET = 0, /* inline settings back to the record */
    INSERT_MARK = 1,  /* argument: mark name */
    INSERT_READ = 2,  /* argument: reading word */
    INSERT_PUNC = 3,  /* punctuation mode */
    INSERT_DIGIT = 4, /* digit reading mode */
    INSERT_ENG = 5,   /* English reading mode */
    INSERT_VOLUME = 6,
    INSERT_PITCH = 7,
    INSERT_SPEED = 8,
    INSERT_PAUSE = 9,       /* milliseconds */
    INSERT_PHONEME = 10,    /* enum InsertPhonemeValue; start: argument = phonemes */
    INSERT_SUB = 100,       /* start: argument = alias */
    INSERT_SAYAS = 101,     /* enum ReadingClass */
    INSERT_EMPHASIS = 102,  /* enum InsertEmphasisValue */
    INSERT_AUDIO = 103,     /* start: argument = file reference */
    INSERT_BACKAUDIO = 104, /* INSERT_BACKAUDIO_REPEAT, _END; start: argument = file reference */
    INSERT_PARAGRAPH = 110,
    INSERT_SENTENCE = 111,
    INSERT_PHRASE = 112,
    INSERT_WORD = 113,
    INSERT_VOICE = 121,
    INSERT_DOMAIN = 130,
    INSERT_SPEAK = 150,
    INSERT_LEXICON = 151,
    INSERT_META = 152,
    INSERT_METADATA = 153,
    INSERT_SKIP = 154, /* enum InsertSkipValue */
    INSERT_UNKNOWN = 155
};

/* dwValue of an insert item: the encodings the kinds above use. */

/* Value kinds 3..8: no value given (the settings record's value applies). */
#define INSERT_NO_VALUE 0xFFFFFFFFu

/* Element kinds: the start and the end of the element. */
enum InsertElementValue { INSERT_START = 0, INSERT_END = 1 };

/* INSERT_PHONEME: the alphabet at the start; the content and the end tag
 * carry INSERT_PHONEME_CONTENT. */
enum InsertPhonemeValue { PHONEME_IPA = 0, PHONEME_PY = 1, INSERT_PHONEME_CONTENT = 3 };

/* INSERT_EMPHASIS: the level at the start, INSERT_EMPHASIS_END at the end. */
enum InsertEmphasisValue {
    EMPHASIS_STRONG = 0,
    EMPHASIS_MODERATE = 1,
    EMPHASIS_NONE = 2,
    EMPHASIS_REDUCED = 3,
    INSERT_EMPHASIS_END = 10
};

/* INSERT_BACKAUDIO: at the start INSERT_BACKAUDIO_REPEAT (played again and
 * again) or 0 (once), plus the volume 0..100; INSERT_BACKAUDIO_END at the
 * end. */
#define INSERT_BACKAUDIO_REPEAT 1000u
#define INSERT_BACKAUDIO_END 2000u

/* INSERT_SKIP: markup between two runs of read text, or content that is
 * not read. */
enum InsertSkipValue { SKIP_CONTENT = 0, SKIP_MARKUP = 1 };

/* INSERT_SAYAS: the reading class at the start; SAYAS_NONE (also the class
 * of an unknown say-as) at the end. */
enum ReadingClass {
    SAYAS_LETTERS = 0, /* letters, spell-out: character by character */
    SAYAS_WORDS = 1,   /* words, acronym, names, addresses */
    SAYAS_CARDINAL = 12,
    SAYAS_DIGITS = 13, /* digits, telegram: digit by digit */
    SAYAS_ORDINAL = 14,
    SAYAS_SCORE = 15,
    SAYAS_FRACTION = 16,
    SAYAS_CURRENCY = 17,
    SAYAS_TELEPHONE = 20,
    SAYAS_DATE_YMD = 21, /* dates: 21..30 */
    SAYAS_DATE_MDY = 22,
    SAYAS_DATE_DMY = 23,
    SAYAS_DATE_YM = 24,
    SAYAS_DATE_MY = 25,
    SAYAS_DATE_MD = 26,
    SAYAS_DATE_DM = 27,
    SAYAS_DATE_M = 28,
    SAYAS_DATE_D = 29,
    SAYAS_DATE_Y = 30,
    SAYAS_DURATION_HM = 35,
    SAYAS_DURATION_HMS = 36,
    SAYAS_DURATION_MS = 37,
    SAYAS_TIME_HM = 40, /* times: 40..47 */
    SAYAS_TIME_HMS = 41,
    SAYAS_TIME_H = 42,
    SAYAS_TIME_M = 43,
    SAYAS_TIME_S = 44,
    SAYAS_TIME_MS = 45,
    SAYAS_TIME_MSMS = 46,
    SAYAS_TIME_SMS = 47,
    SAYAS_EMAIL = 50,
    SAYAS_URI = 51,
    SAYAS_MATH = 70,
    SAYAS_PHONEME_IPA = 90,
    SAYAS_PHONEME_PY = 91,
    SAYAS_NONE = 100
};

/* A marked span of the text buffer (a tag, a pause, audio, a mark). */
typedef struct InsertItem {
    uint32_t dwPos;           /* offset of the span from pTextBase */
    uint16_t wLen;            /* byte length of the span (0: a position mark) */
    uint16_t wKind;           /* enum InsertKind */
    uint32_t dwValue;         /* numeric argument */
    uint32_t dwArgPos;        /* offset from pTextBase of a string argument, 0xFFFFFFFF: none */
    uint32_t dwArgLen;        /* byte length of the string argument, 0: none */
    struct InsertItem *pNext; /* next item of the segment */
} InsertItem;

/* A stretch of text read with one voice and domain. The engine reads text,
 * settings and insert items from it; text is in Config.nCodePage. */
typedef struct TextSegment {
    struct TextSegment *pPrev; /* previous segment, NULL for the first */
    struct TextSegment *pNext; /* next segment, NULL for the last */
    const char *pTextBase;     /* text buffer shared by the whole list */
    uint32_t dwTextOffset;     /* first byte of the segment in pTextBase */
    uint32_t dwTextLen;        /* byte length of the segment */
    uint32_t dwReserved;       /* 0 */
    InsertItem *pInsertList;   /* first item, NULL when none */
    VelaConfig Config;         /* settings the segment is read with */
    VelaConfig CurConfig;      /* running settings, carried forward by the library */
    uint32_t bMarkupText;      /* 1 when built by a markup reader */
    VelaGuid VoiceGuid;        /* the segment's voice */
    uint16_t wDomain;          /* the segment's domain */
    uint16_t wReserved;        /* 0 */
} TextSegment;

VELA_STATIC_ASSERT(sizeof(VelaGuid) == 16, "VelaGuid is 16 bytes");
VELA_STATIC_ASSERT(offsetof(VelaGuid, Data2) == 4, "Data2");
VELA_STATIC_ASSERT(offsetof(VelaGuid, Data3) == 6, "Data3");
VELA_STATIC_ASSERT(offsetof(VelaGuid, Data4) == 8, "Data4");
#if UINTPTR_MAX == 0xFFFFFFFFu
/* 32-bit builds keep the documented layout byte for byte. */
VELA_STATIC_ASSERT(sizeof(InsertItem) == 24, "InsertItem is 24 bytes");
VELA_STATIC_ASSERT(offsetof(InsertItem, pNext) == 20, "InsertItem.pNext");
VELA_STATIC_ASSERT(sizeof(TextSegment) == 236, "TextSegment is 236 bytes");
VELA_STATIC_ASSERT(offsetof(TextSegment, pNext) == 4, "pNext");
VELA_STATIC_ASSERT(offsetof(TextSegment, pTextBase) == 8, "pTextBase");
VELA_STATIC_ASSERT(offsetof(TextSegment, dwTextOffset) == 12, "dwTextOffset");
VELA_STATIC_ASSERT(offsetof(TextSegment, dwTextLen) == 16, "dwTextLen");
VELA_STATIC_ASSERT(offsetof(TextSegment, dwReserved) == 20, "dwReserved");
VELA_STATIC_ASSERT(offsetof(TextSegment, pInsertList) == 24, "pInsertList");
VELA_STATIC_ASSERT(offsetof(TextSegment, Config) == 28, "Config");
VELA_STATIC_ASSERT(offsetof(TextSegment, CurConfig) == 120, "CurConfig");
VELA_STATIC_ASSERT(offsetof(TextSegment, bMarkupText) == 212, "bMarkupText");
VELA_STATIC_ASSERT(offsetof(TextSegment, VoiceGuid) == 216, "VoiceGuid");
VELA_STATIC_ASSERT(offsetof(TextSegment, wDomain) == 232, "wDomain");
#else
/* 64-bit builds keep field order and widths; pointers take 8 bytes. */
VELA_STATIC_ASSERT(sizeof(InsertItem) == 32, "InsertItem is 32 bytes");
VELA_STATIC_ASSERT(offsetof(InsertItem, dwArgLen) == 16, "InsertItem.dwArgLen");
VELA_STATIC_ASSERT(offsetof(InsertItem, pNext) == 24, "InsertItem.pNext");
VELA_STATIC_ASSERT(sizeof(TextSegment) == 256, "TextSegment is 256 bytes");
VELA_STATIC_ASSERT(offsetof(TextSegment, dwTextOffset) == 24, "dwTextOffset");
VELA_STATIC_ASSERT(offsetof(TextSegment, pInsertList) == 40, "pInsertList");
VELA_STATIC_ASSERT(offsetof(TextSegment, Config) == 48, "Config");
VELA_STATIC_ASSERT(offsetof(TextSegment, CurConfig) == 140, "CurConfig");
VELA_STATIC_ASSERT(offsetof(TextSegment, bMarkupText) == 232, "bMarkupText");
VELA_STATIC_ASSERT(offsetof(TextSegment, VoiceGuid) == 236, "VoiceGuid");
VELA_STATIC_ASSERT(offsetof(TextSegment, wDomain) == 252, "wDomain");
#endif
VELA_STATIC_ASSERT(offsetof(InsertItem, wLen) == 4, "InsertItem.wLen");
VELA_STATIC_ASSERT(offsetof(InsertItem, wKind) == 6, "InsertItem.wKind");
VELA_STATIC_ASSERT(offsetof(InsertItem, dwValue) == 8, "InsertItem.dwValue");
VELA_STATIC_ASSERT(offsetof(InsertItem, dwArgPos) == 12, "InsertItem.dwArgPos");

/* ------------------------------------------------------------------------ */
/* Entry points an engine exports (by these names, C linkage).              */
/* ------------------------------------------------------------------------ */

/* Optional: told once per catalogue voice of this engine before Init, with
 * the voice's ExtraInfo text from its definition. Result ignored. */
typedef int32_t (*PFN_TTSENGINE_SetVoiceInfo)(VelaGuid guidVoice, const char *pszExtraInfo);
/* Optional: told once per catalogue domain before Init. Result ignored. */
typedef int32_t (*PFN_TTSENGINE_SetDomainInfo)(int32_t nDomain, const char *pszEnglishName);
/* Start the engine: its own directory and TTSENGINE_INTERFACE_VERSION.
 * 0 = ready; anything else makes the engine unusable. */
typedef int32_t (*PFN_TTSENGINE_Init)(const char *pszEngineDir, uint32_t dwVersion);
/* Prepare a voice ahead of use (Vela_PreLoad); its result is returned to
 * the caller of Vela_PreLoad. */
typedef int32_t (*PFN_TTSENGINE_LoadVoice)(VelaGuid guidVoice, uint32_t dwReserved);
/* Open a session on one segment; 0 = success and *phSession set. The
 * segment stays valid until TTSENGINE_SessionStop. */
typedef int32_t (*PFN_TTSENGINE_SessionStart)(TextSegment *pSegment, uintptr_t *phSession);
/* Produce the next block. *pdwLen in: size of pBuf in bytes; out: audio
 * bytes written after the first nReserveLen bytes (which stay untouched).
 * *pdwTextPos out: bytes of the segment read so far. pInfo and *pnInfo: insert
 * info records (in: capacity; out: written). Return 16 (ERR_MORETEXT) while
 * more follows (a length of 0 is allowed); anything else ends the segment. */
typedef int32_t (*PFN_TTSENGINE_SessionGetData)(uintptr_t hSession, void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen,
                                                uint32_t *pdwTextPos, InsertInfo *pInfo, int32_t *pnInfo);
/* Close a session; 0 = success. */
typedef int32_t (*PFN_TTSENGINE_SessionStop)(uintptr_t hSession);
/* End the engine: called once when the library unloads it (the last
 * Vela_End), after every session is stopped; an engine that started
 * threads or processes ends them here. A later TTSENGINE_Init may follow. */
typedef int32_t (*PFN_TTSENGINE_End)(void);

#if defined(VELA_ENGINE_BUILD)
/* Prototypes for engine sources: define VELA_ENGINE_BUILD before including. */
#define VELA_ENGINE_EXPORT __attribute__((visibility("default")))
VELA_ENGINE_EXPORT int32_t TTSENGINE_SetVoiceInfo(VelaGuid guidVoice, const char *pszExtraInfo);
VELA_ENGINE_EXPORT int32_t TTSENGINE_SetDomainInfo(int32_t nDomain, const char *pszEnglishName);
VELA_ENGINE_EXPORT int32_t TTSENGINE_Init(const char *pszEngineDir, uint32_t dwVersion);
VELA_ENGINE_EXPORT int32_t TTSENGINE_LoadVoice(VelaGuid guidVoice, uint32_t dwReserved);
VELA_ENGINE_EXPORT int32_t TTSENGINE_SessionStart(TextSegment *pSegment, uintptr_t *phSession);
VELA_ENGINE_EXPORT int32_t TTSENGINE_SessionGetData(uintptr_t hSession, void *pBuf, uint32_t *pdwLen,
                                                    uint32_t nReserveLen, uint32_t *pdwTextPos, InsertInfo *pInfo,
                                                    int32_t *pnInfo);
VELA_ENGINE_EXPORT int32_t TTSENGINE_SessionStop(uintptr_t hSession);
VELA_ENGINE_EXPORT int32_t TTSENGINE_End(void);
#endif

/* ------------------------------------------------------------------------ */
/* Version note                                                               */
/* ------------------------------------------------------------------------ */

/* The library reads an engine's file version and company name from this ELF
 * note without loading the engine. Section ".note.vela.version", one note of
 * owner "Vela" and type VELA_NOTE_TYPE_VERSION whose descriptor is
 * VelaEngineVersionDesc. */
#define VELA_NOTE_SECTION ".note.vela.version"
#define VELA_NOTE_OWNER "Vela"
#define VELA_NOTE_TYPE_VERSION 1u
#define VELA_NOTE_COMPANY_LEN 64

typedef struct VelaEngineVersionDesc {
    uint32_t dwFileVersionMS;                  /* major << 16 | minor */
    uint32_t dwFileVersionLS;                  /* build << 16 | revision */
    char szCompanyName[VELA_NOTE_COMPANY_LEN]; /* NUL-terminated */
} VelaEngineVersionDesc;

typedef struct VelaEngineVersionNote {
    uint32_t n_namesz; /* 5 */
    uint32_t n_descsz; /* sizeof(VelaEngineVersionDesc) */
    uint32_t n_type;   /* VELA_NOTE_TYPE_VERSION */
    char name[8];      /* "Vela", padded to 4 bytes */
    VelaEngineVersionDesc desc;
} VelaEngineVersionNote;

/* Place once in an engine source, at file scope:
 *   VELA_ENGINE_VERSION(4, 0, 1, 0, "Example Speech Ltd")
 * Each part is a 16-bit word; the company name is cut at 63 characters. */
#define VELA_ENGINE_VERSION(major, minor, build, revision, company)       \
    __attribute__((section(VELA_NOTE_SECTION), used, aligned(4)))         \
    const VelaEngineVersionNote vela_engine_version_note = {              \
        5u,                                                               \
        (uint32_t)sizeof(VelaEngineVersionDesc),                          \
        VELA_NOTE_TYPE_VERSION,                                           \
        "Vela",                                                           \
        {((uint32_t)((major)&0xFFFF) << 16) | (uint32_t)((minor)&0xFFFF), \
         ((uint32_t)((build)&0xFFFF) << 16) | (uint32_t)((revision)&0xFFFF), company}}

#ifdef __cplusplus
}
#endif

#endif /* VELA_TTS_ENGINE_H */
