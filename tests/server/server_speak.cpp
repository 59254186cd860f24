// server_speak: one session in a process of its own, for the server tests
// and the load-balancer script.
//
//   server_speak LIBPATH FORMAT TEXTFILE AUDIOFILE [--auto-reconnect] [--tries N] [--hold MARK]
//   server_speak LIBPATH --counters
//
// LIBPATH is a voice directory or a.b.c.d:port. The text (UTF-8) is
// synthesised with the library's settings in FORMAT and the audio bytes
// written to AUDIOFILE; "result R blocks N bytes M" is printed and the exit
// status is 0 when the session ended with ERR_NONE. --hold MARK creates
// MARK.started after the first block and waits until MARK exists before
// going on. --counters prints the open sessions Vela_GetCounters reports.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <vela/vela.h>

int main(int argc, char **argv) {
    if (argc == 3 && strcmp(argv[2], "--counters") == 0) {
        if (Vela_Init(argv[1]) != ERR_NONE) return 2;
        uint32_t n = 0;
        const int32_t rc = Vela_GetCounters(&n);
        printf("%u\n", n);
        Vela_End();
        return rc == ERR_NONE ? 0 : 1;
    }
    if (argc < 5) {
        fprintf(stderr, "usage: server_speak LIBPATH FORMAT TEXTFILE AUDIOFILE [options]\n");
        return 2;
    }
    bool autoReconnect = false;
    int tries = -1;
    std::string hold;
    for (int i = 5; i < argc; ++i) {
        if (strcmp(argv[i], "--auto-reconnect") == 0)
            autoReconnect = true;
        else if (strcmp(argv[i], "--tries") == 0 && i + 1 < argc)
            tries = atoi(argv[++i]);
        else if (strcmp(argv[i], "--hold") == 0 && i + 1 < argc)
            hold = argv[++i];
    }
    std::ifstream in(argv[3], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const int32_t rcInit = Vela_Init(argv[1]);
    if (rcInit != ERR_NONE) {
        printf("init %d\n", rcInit);
        return 2;
    }
    VelaConfig config;
    Vela_Get(&config);
    config.nCodePage = VELA_CP_UTF8;
    config.bAutoReconnect = autoReconnect ? 1 : 0;
    if (tries >= 0) config.nTryTimes = static_cast<int16_t>(tries);
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    int32_t rc = Vela_SessionStart(text.str().c_str(), &id, atoi(argv[2]), &config, PLAYMODE_PULL, &bits, &rate);
    uint32_t blocks = 0;
    size_t bytes = 0;
    FILE *out = fopen(argv[4], "wb");
    while (rc == ERR_NONE && out) {
        void *data = nullptr;
        uint32_t len = 0;
        rc = Vela_SessionGetData(id, static_cast<int32_t>(blocks & 1), &data, &len, 0, nullptr, nullptr);
        if (len) {
            fwrite(data, 1, len, out);
            ++blocks;
            bytes += len;
        }
        if (blocks == 1 && len && !hold.empty()) {
            fclose(fopen((hold + ".started").c_str(), "w"));
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (access(hold.c_str(), F_OK) != 0 && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (rc == ERR_MORETEXT)
            rc = ERR_NONE;
        else
            break;
    }
    if (out) fclose(out);
    if (id) Vela_SessionStop(id);
    printf("result %d blocks %u bytes %zu\n", rc, blocks, bytes);
    Vela_End();
    return rc == ERR_NONE ? 0 : 1;
}
