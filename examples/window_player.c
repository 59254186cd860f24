/*
 * window_player: a player on the sound device whose progress arrives as
 * window messages, served by the thread's message loop.
 *
 *     window_player [VOICE_DIRECTORY]
 *
 * The device is the default one: VELA_AUDIO_DEVICE (null, capture:FILE.wav,
 * alsa:PCM), else the AudioDevice key of Vela.cfg, else ALSA's default. The
 * play call returns at once (PLAYMODE_ASYNC); WM_PLAYNOTIFY messages wait in
 * this thread's queue until the loop dispatches them to the procedure.
 */
#include <stdint.h>
#include <stdio.h>

#include <vela/vela.h>

struct progress {
    int done;
    int32_t result;
    uint32_t sentences;
};

static intptr_t window_procedure(VelaHwnd hwnd, uint32_t message, uintptr_t code, uintptr_t param, uintptr_t user) {
    struct progress *p = (struct progress *)user;
    (void)hwnd;
    if (message != WM_PLAYNOTIFY) return 0;
    if (code == NOTIFY_SENTBEGIN) {
        p->sentences++;
        printf("reached byte %lu\n", (unsigned long)param);
    } else if (code == NOTIFY_END) {
        p->result = (int32_t)param;
        p->done = 1;
    }
    return 1;
}

int main(int argc, char **argv) {
    int32_t rc = Vela_Init(argc > 1 ? argv[1] : NULL);
    if (rc != ERR_NONE) {
        fprintf(stderr, "Vela_Init: %d\n", rc);
        return 1;
    }
    struct progress p = {0, -1, 0};
    VelaHwnd window = Vela_CreateWindow(window_procedure, (uintptr_t)&p);
    uint32_t player = Vela_PlayCreate();
    if (!window || !player) {
        fprintf(stderr, "cannot create the window or the player\n");
        Vela_End();
        return 1;
    }
    rc = Vela_PlaySetPlay(player, 0xFFFFFFFFu, window, NULL, 0);
    if (rc == ERR_NONE) rc = Vela_PlayPlay(player, "One. Two. Three.", PLAYMODE_ASYNC);
    if (rc != ERR_NONE) {
        fprintf(stderr, "cannot play: %d\n", rc);
        Vela_PlayDestroy(player);
        Vela_End();
        return 1;
    }
    /* The message loop: a minute without any message means something hangs. */
    VelaMsg m;
    while (!p.done && Vela_GetMessage(&m, 60000) == 1) Vela_DispatchMessage(&m);
    Vela_PlayDestroy(player);
    Vela_DestroyWindow(window);
    Vela_End();
    if (!p.done || p.result != ERR_NONE) {
        fprintf(stderr, "playback ended with %d\n", p.done ? p.result : -1);
        return 1;
    }
    printf("played %u stretches\n", p.sentences);
    return 0;
}
