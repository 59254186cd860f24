// Bare espeak-ng, the speed the library and engine are measured against:
// the whole text in one espeak_Synth call in synchronous mode, the audio
// written to a WAVE file by the callback. Run by bench_espeak as a child
// process (espeak-ng allows one instance per process).
// Then its first sentence is synthesised kFirstRuns times back to back: the
// median time to the first audio callback, warm.
// Usage: bench_espeak_bare VOICE TEXTFILE OUTFILE [gate]; prints
// "synth_ms first_callback_ms samples warm_first_callback_ms". With gate
// (bench_concurrency, many at once) it prints "ready" once espeak-ng and
// the voice are loaded, synthesises when a byte arrives on its standard
// input, and skips the warm runs.
#include <espeak-ng/speak_lib.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFirstRuns = 21;
Clock::time_point g_start, g_first;
bool g_seenFirst = false;
SNDFILE *g_out = nullptr;
long long g_samples = 0;

int OnSynth(short *wav, int count, espeak_EVENT *) {
    if (!g_seenFirst && wav && count > 0) {
        g_first = Clock::now();
        g_seenFirst = true;
    }
    if (wav && count > 0 && g_out) {
        sf_write_short(g_out, wav, count);
        g_samples += count;
    }
    return 0;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The text up to its first full stop (". " or the ideographic one).
std::string FirstSentence(const std::string &text) {
    const size_t dot = std::min(text.find(". "), text.find("\xE3\x80\x82"));
    if (dot == std::string::npos) return text;
    return text.substr(0, dot + (text[dot] == '.' ? 1 : 3));
}

}  // namespace

int main(int argc, char **argv) {
    const bool gate = argc == 5 && std::string(argv[4]) == "gate";
    if (argc != 4 && !gate) {
        fprintf(stderr, "usage: bench_espeak_bare VOICE TEXTFILE OUTFILE [gate]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 100, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0 || espeak_SetVoiceByName(argv[1]) != EE_OK) return 1;
    espeak_SetSynthCallback(OnSynth);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    g_out = sf_open(argv[3], SFM_WRITE, &info);
    if (!g_out) return 1;
    if (gate) {
        printf("ready\n");
        fflush(stdout);
        char go = 0;
        if (fread(&go, 1, 1, stdin) != 1) return 1;
    }
    g_start = Clock::now();
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                 nullptr);
    const Clock::time_point end = Clock::now();
    sf_close(g_out);
    g_out = nullptr;
    const double synthMs = Ms(g_start, end), firstMs = Ms(g_start, g_first);
    if (gate) {
        printf("%.3f %.3f %lld 0\n", synthMs, firstMs, g_samples);
        return 0;
    }
    const std::string first = FirstSentence(text);
    std::vector<double> warm;
    for (int i = 0; i < kFirstRuns; ++i) {
        g_seenFirst = false;
        g_start = Clock::now();
        espeak_Synth(first.c_str(), first.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                     nullptr);
        warm.push_back(Ms(g_start, g_first));
    }
    std::sort(warm.begin(), warm.end());
    printf("%.3f %.3f %lld %.3f\n", synthMs, firstMs, g_samples, warm[warm.size() / 2]);
    return 0;
}
