// Bare espeak-ng, the speed the library and engine are measured against:
// the whole text in one espeak_Synth call in synchronous mode, the audio
// written to a WAVE file by the callback. Run by bench_espeak as a child
// process (espeak-ng allows one instance per process).
// Usage: bench_espeak_bare VOICE TEXTFILE OUTFILE; prints
// "synth_ms first_callback_ms samples".
#include <espeak-ng/speak_lib.h>
#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_start, g_first;
bool g_seenFirst = false;
SNDFILE *g_out = nullptr;
long long g_samples = 0;

int OnSynth(short *wav, int count, espeak_EVENT *) {
    if (!g_seenFirst && wav && count > 0) {
        g_first = Clock::now();
        g_seenFirst = true;
    }
    if (wav && count > 0) {
        sf_write_short(g_out, wav, count);
        g_samples += count;
    }
    return 0;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: bench_espeak_bare VOICE TEXTFILE OUTFILE\n");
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
    g_start = Clock::now();
    espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8 | espeakENDPAUSE, nullptr,
                 nullptr);
    const Clock::time_point end = Clock::now();
    sf_close(g_out);
    printf("%.3f %.3f %lld\n", Ms(g_start, end), Ms(g_start, g_first), g_samples);
    return 0;
}
