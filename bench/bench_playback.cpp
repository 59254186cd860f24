// Player latencies and starvation on the null device, with the test engine:
//   start: Vela_PlayPlay to the first block on the device (seen as the
//          first NOTIFY_SENTBEGIN, which follows the write at once), beside
//          the engine's own time to its first block;
//   stop:  Vela_PlayStop to its return, during playback;
//   gaps:  a slow engine making audio at 1.5x real time, 100 ms blocks: the
//          time the device had nothing to play between blocks.
// Run by hand: build/bench/bench_playback
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/inner.h"
#include "platform/module_path.h"
#include "platform/wave_out_paced.h"
#include "playback/play_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Watch {
    std::atomic<int64_t> firstSentBegin{0};
    std::atomic<bool> ended{false};
    static int32_t Proc(uint32_t code, uint32_t, uintptr_t user) {
        auto *w = reinterpret_cast<Watch *>(user);
        int64_t expected = 0;
        if (code == NOTIFY_SENTBEGIN)
            w->firstSentBegin.compare_exchange_strong(expected, Clock::now().time_since_epoch().count());
        if (code == NOTIFY_END) w->ended = true;
        return 1;
    }
};

void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

std::string Catalogue() {
    char tmpl[] = "/tmp/vela-bench-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    mkdir((dir + "/_Define_").c_str(), 0755);
    mkdir((dir + "/voices").c_str(), 0755);
    Write(dir + "/_Define_/lang.LID",
          "<LanguageDef><Language><Value>1033</Value><Name>English</Name><EnglishName>English</EnglishName>"
          "<XMLLang>en</XMLLang></Language></LanguageDef>");
    Write(dir + "/_Define_/dom.DID",
          "<DomainDef><Domain><Value>0</Value><Name>General</Name><EnglishName>General</EnglishName></Domain>"
          "</DomainDef>");
    const char *voices[][2] = {{"11111111-2222-3333-4444-5555555555A1", "samples=1600"},
                               {"11111111-2222-3333-4444-5555555555B2", "samples=1600 pace=1.5"}};
    for (int i = 0; i < 2; ++i)
        Write(dir + "/voices/v" + std::to_string(i) + ".VID",
              std::string("<Voice><GUID>") + voices[i][0] + "</GUID><Name>V" + std::to_string(i) +
                  "</Name><Language>English</Language><DLL>" VELA_TEST_ENGINE "</DLL><ExtraInfo>" + voices[i][1] +
                  "</ExtraInfo></Voice>");
    return dir;
}

void UseVoice(const char *id) { vela::inner::SetParam(VELA_PARAM_VOICEID, reinterpret_cast<uintptr_t>(id)); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main() {
    // Vela_Init needs a Vela.cfg beside the module (here: this program).
    const std::string cfg = vela::ModuleDirectory() + "/Vela.cfg";
    if (access(cfg.c_str(), R_OK) != 0) Write(cfg, "[SOFTWARE\\Corvana\\Vela4_Professional]\n");
    setenv("VELA_AUDIO_DEVICE", "null", 1);
    const std::string lib = Catalogue();
    if (vela::inner::Init(lib.c_str()) != ERR_NONE) {
        fprintf(stderr, "Vela_Init failed\n");
        return 1;
    }
    const char *text = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 10 blocks of 100 ms
    UseVoice("11111111-2222-3333-4444-5555555555A1");
    const uint32_t p = vela::PlayerCreate();

    // The engine's own time to its first block, by a pull session.
    std::vector<double> engine, start, stop;
    for (int round = 0; round < 30; ++round) {
        uint32_t id = 0;
        int32_t bits, rate;
        const auto t0 = Clock::now();
        vela::inner::SessionStart(text, &id, 0, nullptr, 0, &bits, &rate);
        void *data;
        uint32_t len;
        vela::inner::SessionGetData(id, 0, &data, &len, 0, nullptr, nullptr);
        engine.push_back(Ms(Clock::now() - t0));
        vela::inner::SessionStop(id);

        Watch w;
        vela::PlayerSetPlay(p, 0xFFFFFFFFu, 0, Watch::Proc, reinterpret_cast<uintptr_t>(&w));
        const auto t1 = Clock::now();
        vela::PlayerPlay(p, text, PLAYMODE_ASYNC);
        while (w.firstSentBegin.load() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        start.push_back(Ms(Clock::time_point(Clock::duration(w.firstSentBegin.load())) - t1));
        std::this_thread::sleep_for(std::chrono::milliseconds(30 + round % 7 * 20));
        const auto t2 = Clock::now();
        vela::PlayerStop(p);
        stop.push_back(Ms(Clock::now() - t2));
    }
    printf("start latency (play -> first block on the device): median %.3f ms, max %.3f ms\n", Median(start),
           *std::max_element(start.begin(), start.end()));
    printf("  of which engine to first block:                  median %.3f ms\n", Median(engine));
    printf("stop latency (stop -> return, during playback):     median %.3f ms, max %.3f ms\n", Median(stop),
           *std::max_element(stop.begin(), stop.end()));

    // A slow engine at 1.5x real time: the device must never run dry.
    UseVoice("11111111-2222-3333-4444-5555555555B2");
    for (int round = 0; round < 3; ++round) {
        Watch w;
        vela::PlayerSetPlay(p, 0xFFFFFFFFu, 0, Watch::Proc, reinterpret_cast<uintptr_t>(&w));
        const auto t0 = Clock::now();
        vela::PlayerPlay(p, text, PLAYMODE_SYNC);
        const double wall = Ms(Clock::now() - t0);
        const vela::PacedStats s = vela::LastPacedStats();
        printf(
            "slow engine (1.5x real time), 1 s of audio: %llu bytes played, %u starvations, %.3f ms starved, "
            "%.1f ms wall\n",
            static_cast<unsigned long long>(s.playedBytes), s.starvations, s.starvedMicros / 1000.0, wall);
    }
    vela::PlayerDestroy(p);
    vela::inner::End();
    std::filesystem::remove_all(lib);
    return 0;
}
