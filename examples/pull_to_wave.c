/*
 * pull_to_wave: a pull session written into a WAVE file.
 *
 *     pull_to_wave [VOICE_DIRECTORY] [OUT.wav]
 *
 * Starts the library (with no directory: the voices Vela.cfg names), shows
 * the settings in force, starts a session on a UTF-8 text with the global
 * settings (a null settings record), pulls its audio block by block and
 * writes it after a 44-byte WAVE header.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vela/vela.h>

static void put32(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
    p[2] = (unsigned char)(v >> 16);
    p[3] = (unsigned char)(v >> 24);
}

static void put16(unsigned char *p, uint32_t v) {
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}

/* A header for mono linear PCM holding dataBytes bytes. */
static void wave_header(unsigned char h[44], uint32_t rate, uint32_t bits, uint32_t dataBytes) {
    memcpy(h, "RIFF", 4);
    put32(h + 4, dataBytes + 36);
    memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, rate);
    put32(h + 28, rate * bits / 8);
    put16(h + 32, bits / 8);
    put16(h + 34, bits);
    memcpy(h + 36, "data", 4);
    put32(h + 40, dataBytes);
}

int main(int argc, char **argv) {
    const char *dir = argc > 1 ? argv[1] : NULL;
    const char *out = argc > 2 ? argv[2] : "pull.wav";
    const char *text = "你好，这是一个拉取会话。Hello from a pull session.";
    int32_t rc = Vela_Init(dir);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_Init: %d\n", rc);
        return 1;
    }
    VelaConfig config;
    if (Vela_Get(&config) == ERR_NONE)
        printf("settings: code page %u, voice %.40s\n", config.nCodePage, config.VoiceID);

    uint32_t session = 0;
    int32_t bits = 0, rate = 0;
    rc = Vela_SessionStart(text, &session, FORMAT_PCM16_16K, NULL, PLAYMODE_PULL, &bits, &rate);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_SessionStart: %d\n", rc);
        Vela_End();
        return 1;
    }
    FILE *f = fopen(out, "wb");
    if (!f) {
        perror(out);
        Vela_SessionStop(session);
        Vela_End();
        return 1;
    }
    unsigned char header[44];
    wave_header(header, (uint32_t)rate, (uint32_t)bits, 0);
    fwrite(header, 1, sizeof header, f);

    uint32_t total = 0;
    int32_t index = 0;
    for (;;) {
        void *data = NULL;
        uint32_t length = 0;
        InsertInfo *info = NULL;
        int32_t infoCount = 0;
        /* Blocks alternate between the two buffers of the session. */
        rc = Vela_SessionGetData(session, index, &data, &length, 0, &info, &infoCount);
        if (rc != ERR_MORETEXT) break; /* ERR_NONE: the text is done */
        if (fwrite(data, 1, length, f) != length) {
            rc = ERR_WRITEFILE;
            break;
        }
        total += length;
        index = 1 - index;
    }
    Vela_SessionStop(session);
    wave_header(header, (uint32_t)rate, (uint32_t)bits, total);
    fseek(f, 0, SEEK_SET);
    fwrite(header, 1, sizeof header, f);
    if (fclose(f) != 0) rc = ERR_WRITEFILE;
    Vela_End();
    if (rc != ERR_NONE) {
        fprintf(stderr, "synthesis: %d\n", rc);
        return 1;
    }
    printf("%s: %u bytes of audio, %.2f s at %d Hz\n", out, total, total / (rate * bits / 8.0), rate);
    return 0;
}
