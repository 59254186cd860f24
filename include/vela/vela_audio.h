/*
 * vela_audio.h - the audio-item library libVela_Audio.
 *
 * The interface library loads the item collection from the voice directory's
 * _Audio_ folder when it builds its catalogue and frees it when the
 * catalogue is discarded. Engines fetch items from here to play recordings
 * and background audio named in a text.
 *
 * Items are the WAVE, FLAC and Ogg files directly inside _Audio_. Each is
 * converted once, on first use, to 16-bit mono PCM at 16000 Hz. An item is
 * found by its file name ("chime.wav"), by its name without the extension
 * ("chime"), or by number: item n is the file "<n>.<ext>" (background audio
 * numbers 1..10000). A reference never reaches outside _Audio_: absolute
 * paths and references with a ".." part are refused.
 */
#ifndef VELA_VELA_AUDIO_H
#define VELA_VELA_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VELA_AUDIO_API __attribute__((visibility("default")))
#else
#define VELA_AUDIO_API
#endif

/* Results of the item calls. */
#define ADLIB_OK 0
#define ADLIB_NOTFOUND 1   /* no such item, or the reference was refused */
#define ADLIB_UNREADABLE 2 /* the file cannot be read or converted */
#define ADLIB_BADARG 3     /* a null pointer or an item number out of range */

/* The sample rate every item is delivered in. */
#define ADLIB_SAMPLE_RATE 16000

/* Remember the audio directory (ending in a separator) and load its items.
 * The result is not examined by the interface library. */
VELA_AUDIO_API int32_t ADLIB_LoadAudioItems(const char *pszAudioDir);
/* Free every loaded item. */
VELA_AUDIO_API int32_t ADLIB_FreeAudioItems(void);

/* Where the library's log lines go: nLevel 1 error, 3 detail. Without a
 * procedure nothing is written. The interface library sets its own log. */
typedef void (*ADLIB_LogProc)(int32_t nLevel, const char *pszText);
VELA_AUDIO_API void ADLIB_SetLogProc(ADLIB_LogProc lpfnLog);
/* Writes one line through that procedure (for engines, which have no log
 * of their own). */
VELA_AUDIO_API void ADLIB_Log(int32_t nLevel, const char *pszText);

/* Finds an item by reference (UTF-8). *pnItem out: its handle (1 or more).
 * ADLIB_NOTFOUND, logged, when there is none or the reference is refused. */
VELA_AUDIO_API int32_t ADLIB_FindAudioItem(const char *pszReference, int32_t *pnItem);
/* Finds item number nNumber (1..10000), the file "<nNumber>.<ext>". */
VELA_AUDIO_API int32_t ADLIB_FindAudioItemByNumber(int32_t nNumber, int32_t *pnItem);
/* Length of an item in samples (16 kHz mono); converts it on first use.
 * ADLIB_UNREADABLE, logged once, when the file cannot be read. */
VELA_AUDIO_API int32_t ADLIB_GetAudioItemLength(int32_t nItem, uint32_t *pdwSamples);
/* Copies up to dwCount samples from sample dwStart on into pSamples;
 * *pdwRead out: the number copied (0 at or past the end). */
VELA_AUDIO_API int32_t ADLIB_ReadAudioItem(int32_t nItem, uint32_t dwStart, int16_t *pSamples, uint32_t dwCount,
                                           uint32_t *pdwRead);

#ifdef __cplusplus
}
#endif

#endif /* VELA_VELA_AUDIO_H */
