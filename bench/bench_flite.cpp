// Flite benchmark: parallel throughput and the first block.
// Throughput: 1, 2, 4 and 8 threads each synthesise the same 1,500-character
// English text at once, through the library (one session per thread, its
// blocks pulled to the end) and with bare Flite (flite_text_to_wave on each
// thread); the figure is seconds of audio made per second of wall time, and
// the speed-up over one thread. First block: one 400-character clause
// without a stop, the time from Vela_SessionStart to the first block against
// bare Flite's time to its first streamed buffer and to the whole clause
// (medians of 11 runs).
// Usage: bench_flite VOICE_DIR [VOICE_ID]   (default: slt)
#include <flite/flite.h>

#include <vela/vela.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern "C" cst_voice *register_cmu_us_slt(const char *voxdir);

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char *kSlt = "0F5C6B2E-8D41-4A7B-9C3E-2B1A7D6E4F05";
constexpr int kFirstRuns = 11;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string LongText() {
    const char *sentences[] = {
        "Thank you for calling the service line, your call is important to us.",
        "Please listen carefully, as our menu options have changed recently.",
        "For your account balance and the date of your last payment, press one.",
        "To report a fault on your line or to book an engineer, press two.",
        "For questions about a bill you received this month, press three.",
    };
    std::string out;
    for (size_t i = 0; out.size() < 1500; ++i) out += std::string(sentences[i % 5]) + " ";
    return out;
}

std::string LongClause() {
    std::string out = "This clause";
    while (out.size() < 400) out += " and the next part of it";
    return out + ".";
}

VelaConfig Settings(const char *voice) {
    VelaConfig c{};
    c.wVersion = 4;
    c.nCodePage = 65001;
    snprintf(c.VoiceID, sizeof c.VoiceID, "%s", voice);
    c.nPitch = c.nVolume = c.nSpeed = 5;
    c.nTagMode = 0;
    c.nTryTimes = 10;
    c.nIdleTime = 10;
    c.nVoiceStyle = 1;
    return c;
}

// One session to its end; the bytes of audio, or -1 on failure. With
// firstOnly, stops after the first block and reports its arrival in *first.
long long Speak(const std::string &text, const VelaConfig &config, bool firstOnly = false,
                Clock::time_point *first = nullptr) {
    std::string buf = text;
    buf.append(4, '\0');
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    if (Vela_SessionStart(buf.data(), &id, 0, &config, 0, &bits, &rate) != ERR_NONE) return -1;
    long long bytes = 0;
    for (int i = 0;; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        if (Vela_SessionGetData(id, i % 2, &data, &len, 0, nullptr, nullptr) != ERR_MORETEXT) break;
        bytes += len;
        if (firstOnly && len > 0) {
            if (first) *first = Clock::now();
            break;
        }
    }
    Vela_SessionStop(id);
    return bytes;
}

struct FirstChunk {
    Clock::time_point at;
    bool seen = false;
};

int OnChunk(const cst_wave *, int, int size, int, cst_audio_streaming_info *asi) {
    auto *f = static_cast<FirstChunk *>(asi->userdata);
    if (!f->seen && size > 0) {
        f->at = Clock::now();
        f->seen = true;
    }
    return CST_AUDIO_STREAM_CONT;
}

// Runs work(thread) on n threads started together; wall seconds.
template <typename Work>
double OnThreads(int n, Work work) {
    std::vector<std::thread> threads;
    const Clock::time_point t0 = Clock::now();
    for (int t = 0; t < n; ++t) threads.emplace_back(work, t);
    for (std::thread &th : threads) th.join();
    return Seconds(t0, Clock::now());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: bench_flite VOICE_DIR [VOICE_ID]\n");
        return 2;
    }
    const char *voiceId = argc > 2 ? argv[2] : kSlt;
    if (Vela_Init(argv[1]) != ERR_NONE) {
        fprintf(stderr, "Vela_Init(%s) failed\n", argv[1]);
        return 1;
    }
    flite_init();
    cst_voice *bare = register_cmu_us_slt(nullptr);
    const VelaConfig config = Settings(voiceId);
    const std::string text = LongText();
    if (Speak(text, config) <= 0) {
        fprintf(stderr, "no speech from voice %s\n", voiceId);
        return 1;
    }
    flite_text_to_wave("Warm up.", bare);

    printf("throughput: %zu characters per thread, audio seconds per wall second\n", text.size());
    printf("%8s %12s %9s %12s %9s %10s\n", "threads", "vela", "speed-up", "bare flite", "speed-up", "vela/bare");
    double velaOne = 0, bareOne = 0;
    for (int n : {1, 2, 4, 8}) {
        std::vector<long long> bytes(static_cast<size_t>(n));
        const double velaWall = OnThreads(n, [&](int t) { bytes[static_cast<size_t>(t)] = Speak(text, config); });
        double audio = 0;
        for (long long b : bytes) audio += static_cast<double>(b) / 32000.0;
        const double vela = audio / velaWall;
        std::vector<double> bareAudio(static_cast<size_t>(n));
        const double bareWall = OnThreads(n, [&](int t) {
            cst_wave *w = flite_text_to_wave(text.c_str(), bare);
            bareAudio[static_cast<size_t>(t)] = w ? static_cast<double>(w->num_samples) / w->sample_rate : 0;
            delete_wave(w);
        });
        double bareSum = 0;
        for (double a : bareAudio) bareSum += a;
        const double bareRate = bareSum / bareWall;
        if (n == 1) velaOne = vela, bareOne = bareRate;
        printf("%8d %11.1fx %8.2fx %11.1fx %8.2fx %9.2f\n", n, vela, vela / velaOne, bareRate, bareRate / bareOne,
               vela / bareRate);
    }

    const std::string clause = LongClause();
    std::vector<double> velaFirst, bareFirst, bareWhole;
    for (int i = 0; i < kFirstRuns; ++i) {
        Clock::time_point first;
        const Clock::time_point t0 = Clock::now();
        Speak(clause, config, true, &first);
        velaFirst.push_back(Seconds(t0, first) * 1000);

        FirstChunk f;
        cst_utterance *u = new_utterance();
        utt_set_input_text(u, clause.c_str());
        cst_audio_streaming_info *asi = new_audio_streaming_info();
        asi->asc = OnChunk;
        asi->userdata = &f;
        feat_set(u->features, "streaming_info", audio_streaming_info_val(asi));
        const Clock::time_point b0 = Clock::now();
        u = flite_do_synth(u, bare, utt_synth);
        const Clock::time_point b1 = Clock::now();
        delete_utterance(u);
        bareFirst.push_back(Seconds(b0, f.at) * 1000);
        bareWhole.push_back(Seconds(b0, b1) * 1000);
    }
    printf(
        "first block of a %zu-character clause: vela %.1f ms, bare flite first buffer %.1f ms, "
        "bare flite whole clause %.1f ms\n",
        clause.size(), Median(velaFirst), Median(bareFirst), Median(bareWhole));
    Vela_End();
    return 0;
}
