/*
 * speak_to_file: one call that synthesises a text into a WAVE file.
 *
 *     speak_to_file [VOICE_DIRECTORY] [OUT.wav] [TEXT]
 *
 * Vela_PlayToFile writes the header itself; the optional notification
 * callback follows the text positions (returning 0 would stop the synthesis,
 * and the file would still get a header for what was spoken).
 */
#include <stdint.h>
#include <stdio.h>

#include <vela/vela.h>

static int32_t on_notify(uint32_t code, uint32_t param, uintptr_t user) {
    uint32_t *position = (uint32_t *)user;
    if (code == NOTIFY_SENTBEGIN) *position = param;
    return 1;
}

int main(int argc, char **argv) {
    const char *out = argc > 2 ? argv[2] : "speech.wav";
    const char *text = argc > 3 ? argv[3] : "Guten Tag. Welcome to Vela.";
    int32_t rc = Vela_Init(argc > 1 ? argv[1] : NULL);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_Init: %d\n", rc);
        return 1;
    }
    uint32_t position = 0;
    /* A null settings record: the global settings, UTF-8 from Vela.cfg. */
    rc = Vela_PlayToFile(text, out, FORMAT_PCM16_16K, NULL, PLAYMODE_SYNC | FILEFORMAT_WAV, on_notify,
                         (uintptr_t)&position);
    Vela_End();
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_PlayToFile: %d\n", rc);
        return 1;
    }
    printf("%s written (text read up to byte %u)\n", out, position);
    return 0;
}
