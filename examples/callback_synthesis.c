/*
 * callback_synthesis: a session whose audio arrives through a data callback.
 *
 *     callback_synthesis [VOICE_DIRECTORY]
 *
 * Vela_SessionExec runs the synthesis on the calling thread (PLAYMODE_SYNC)
 * and calls back with the start, each stretch of text reached, each block of
 * audio and the end. The callback counts what it receives; returning 0 from
 * it would stop the synthesis.
 */
#include <stdint.h>
#include <stdio.h>

#include <vela/vela.h>

struct tally {
    uint32_t textBytes;
    uint32_t blocks;
    uint32_t audioBytes;
    uint32_t sentences;
    int32_t result;
};

static int32_t on_data(uint32_t session, uint32_t code, uint32_t param, const void *data, uint32_t length,
                       const InsertInfo *info, int32_t infoCount, uintptr_t user) {
    struct tally *t = (struct tally *)user;
    (void)session;
    (void)data;
    (void)info;
    (void)infoCount;
    switch (code) {
    case NOTIFY_BEGIN: t->textBytes = param; break;
    case NOTIFY_SENTBEGIN: t->sentences++; break;
    case NOTIFY_DATA:
        t->blocks++;
        t->audioBytes += length;
        break;
    case NOTIFY_END: t->result = (int32_t)param; break;
    default: break;
    }
    return 1; /* go on */
}

int main(int argc, char **argv) {
    int32_t rc = Vela_Init(argc > 1 ? argv[1] : NULL);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_Init: %d\n", rc);
        return 1;
    }
    /* A settings record of our own: English, a little faster. */
    VelaConfig config;
    Vela_Get(&config);
    config.nCodePage = VELA_CP_UTF8;
    config.nSpeed = 6;
    char id[40] = {0};
    uint16_t match = 0;
    if (Vela_FindVoice(1033, -1, -1, "", -1, id, &match) == ERR_NONE)
        snprintf(config.VoiceID, sizeof config.VoiceID, "%s", id);

    uint32_t session = 0;
    int32_t bits = 0, rate = 0;
    rc = Vela_SessionStart("The first sentence. The second one. And a third.", &session, FORMAT_ULAW_8K, &config,
                           PLAYMODE_SYNC, &bits, &rate);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_SessionStart: %d\n", rc);
        Vela_End();
        return 1;
    }
    struct tally t = {0, 0, 0, 0, -1};
    rc = Vela_SessionExec(session, on_data, (uintptr_t)&t);
    Vela_SessionStop(session);
    Vela_End();
    if (rc != ERR_NONE || t.result != ERR_NONE) {
        fprintf(stderr, "Vela_SessionExec: %d (end %d)\n", rc, t.result);
        return 1;
    }
    printf("%u text bytes, %u stretches, %u blocks, %u bytes of mu-law audio at %d Hz\n", t.textBytes, t.sentences,
           t.blocks, t.audioBytes, rate);
    return t.audioBytes > 0 ? 0 : 1;
}
