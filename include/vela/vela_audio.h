/*
 * vela_audio.h - the audio-item library libVela_Audio.
 *
 * The interface library loads the item collection from the voice directory's
 * _Audio_ folder when it builds its catalogue and frees it when the
 * catalogue is discarded. Engines fetch items from here to play recordings
 * and background audio named in a text.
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

/* Remember the audio directory (ending in a separator) and load its items.
 * The result is not examined by the interface library. */
VELA_AUDIO_API int32_t ADLIB_LoadAudioItems(const char *pszAudioDir);
/* Free every loaded item. */
VELA_AUDIO_API int32_t ADLIB_FreeAudioItems(void);

#ifdef __cplusplus
}
#endif

#endif /* VELA_VELA_AUDIO_H */
