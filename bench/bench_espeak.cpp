// Speech benchmark: a 5,000-character English text and a 2,000-character
// Chinese text synthesised to a file through the library (a session whose
// blocks are written to a WAVE file, as file output does) and by bare
// espeak-ng (bench_espeak_bare, one espeak_Synth call, in a child process),
// and the time from Vela_SessionStart to the first block against espeak-ng's
// own time to its first audio callback, both cold (the first block of a
// measured whole-text run, right after the other side's run; espeak-ng's
// right after it loaded its voice) and warm (the median of starts made back
// to back, each stopped at its first block or callback, so both sides are
// measured alike). When the vela tool and espeak-ng are
// given, `vela speak -o` and `espeak-ng -w` are timed as whole commands too.
// Usage: bench_espeak VOICE_DIR BARE_BENCH [VELA_TOOL]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vela/vela.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRuns = 5;
constexpr int kFirstRuns = 21;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Sentences repeated with a counter until the text has `chars` characters.
std::string MakeText(const std::vector<std::string> &sentences, size_t chars, bool wide) {
    std::string out;
    size_t count = 0;
    for (size_t i = 0; count < chars; ++i) {
        const std::string &s = sentences[i % sentences.size()];
        const size_t n = wide ? s.size() / 3 : s.size();  // the Chinese sentences are all three-byte characters
        if (count + n > chars) break;
        out += s;
        count += n;
    }
    while (count < chars) out += wide ? "。" : " ", ++count;
    return out;
}

// Runs a program and waits; its standard output, if asked for, in *output.
bool Run(const std::vector<std::string> &args, std::string *output = nullptr) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct LibraryRun {
    double totalMs = 0, firstMs = 0;
    size_t samples = 0;
};

VelaConfig PlainTextConfig(const char *voiceId) {
    VelaConfig c;
    Vela_Get(&c);
    memset(c.VoiceID, 0, sizeof c.VoiceID);
    memcpy(c.VoiceID, voiceId, strlen(voiceId));
    c.nCodePage = 65001;
    c.nTagMode = 3;
    return c;
}

// One session over the whole text, every block written to a WAVE file.
LibraryRun SynthesiseToFile(const std::string &text, const char *voiceId, const std::string &path) {
    LibraryRun r;
    VelaConfig c = PlainTextConfig(voiceId);
    std::string buf = text;
    buf.append(4, '\0');
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return r;
    char header[44] = {};
    fwrite(header, 1, sizeof header, f);
    const Clock::time_point start = Clock::now();
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    if (Vela_SessionStart(buf.data(), &id, 0, &c, 0, &bits, &rate) != ERR_NONE) {
        fclose(f);
        return r;
    }
    const Clock::time_point started = Clock::now();
    if (getenv("BENCH_DEBUG")) fprintf(stderr, "SessionStart %.3f ms\n", Ms(start, started));
    bool first = true;
    for (int32_t i = 0;; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t n = 0;
        if (Vela_SessionGetData(id, i % 2, &data, &len, 0, &info, &n) != ERR_MORETEXT) break;
        if (first) {
            r.firstMs = Ms(start, Clock::now());
            first = false;
        }
        fwrite(data, 1, len, f);
        r.samples += len / 2;
    }
    Vela_SessionStop(id);
    fclose(f);
    r.totalMs = Ms(start, Clock::now());
    return r;
}

// Sessions started back to back, each stopped at its first block.
double WarmFirstBlockMs(const std::string &text, const char *voiceId) {
    VelaConfig c = PlainTextConfig(voiceId);
    std::string buf = text;
    buf.append(4, '\0');
    std::vector<double> ms;
    for (int i = 0; i < kFirstRuns; ++i) {
        const Clock::time_point start = Clock::now();
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        if (Vela_SessionStart(buf.data(), &id, 0, &c, 0, &bits, &rate) != ERR_NONE) return -1;
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t n = 0;
        const int32_t rc = Vela_SessionGetData(id, 0, &data, &len, 0, &info, &n);
        ms.push_back(Ms(start, Clock::now()));
        Vela_SessionStop(id);
        if (rc != ERR_MORETEXT) return -1;
    }
    return Median(ms);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: bench_espeak VOICE_DIR BARE_BENCH [VELA_TOOL]\n");
        return 2;
    }
    const std::string voiceDir = argv[1], bare = argv[2], tool = argc > 3 ? argv[3] : "";
    const std::string english = MakeText({"The quick brown fox jumps over the lazy dog near the river bank. ",
                                          "Speech synthesis turns written text into audible words for everyone. ",
                                          "Numbers like 42 and 1999 are read as words by the engine. ",
                                          "Every sentence here is plain English without any markup at all. "},
                                         5000, false);
    const std::string chinese = MakeText({"今天天气很好我们一起去公园散步吧。", "语音合成把文字变成清楚的声音。",
                                          "这个句子没有任何标记只有普通的中文。", "北京上海广州深圳都是大城市。"},
                                         2000, true);
    struct Case {
        const char *name;
        const std::string *text;
        const char *voiceId;
        const char *espeakVoice;
    } cases[] = {
        {"English, 5000 characters", &english, "5C2E8F14-7A3B-4D61-9E0C-2B8D4F6A1C37", "en-us"},
        {"Chinese, 2000 characters", &chinese, "2B6E0C94-51D7-4A3F-8C2E-93F1B7D4065A", "cmn-latn-pinyin"},
    };
    char dir[] = "/tmp/vela-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string tmp = dir;
    if (Vela_Init(voiceDir.c_str()) != ERR_NONE) {
        fprintf(stderr, "bench_espeak: cannot open %s\n", voiceDir.c_str());
        return 1;
    }
    printf("%-26s %9s %9s %8s | %-23s | %-23s\n", "", "", "", "", "first block, cold", "first block, warm");
    printf("%-26s %9s %9s %8s | %7s %7s %7s | %7s %7s %7s\n", "text", "vela ms", "espeak", "overhead", "vela", "espeak",
           "ratio", "vela", "espeak", "ratio");
    for (const Case &c : cases) {
        const std::string textFile = tmp + "/text.txt";
        std::ofstream(textFile, std::ios::binary) << *c.text;
        // Warm both up once (voice data in the page cache, engine started).
        SynthesiseToFile(*c.text, c.voiceId, tmp + "/vela.wav");
        std::vector<double> velaMs, velaFirst, bareMs, bareFirst, bareWarm;
        double velaSeconds = 0, bareSeconds = 0;
        for (int i = 0; i < kRuns; ++i) {
            const LibraryRun r = SynthesiseToFile(*c.text, c.voiceId, tmp + "/vela.wav");
            velaMs.push_back(r.totalMs);
            velaSeconds = r.samples / 16000.0;
            velaFirst.push_back(r.firstMs);
            std::string out;
            if (!Run({bare, c.espeakVoice, textFile, tmp + "/bare.wav"}, &out)) {
                fprintf(stderr, "bench_espeak: %s failed\n", bare.c_str());
                return 1;
            }
            double ms = 0, first = 0, warm = 0;
            long long samples = 0;
            sscanf(out.c_str(), "%lf %lf %lld %lf", &ms, &first, &samples, &warm);
            bareMs.push_back(ms);
            bareSeconds = samples / 22050.0;
            bareFirst.push_back(first);
            bareWarm.push_back(warm);
        }
        const double v = Median(velaMs), b = Median(bareMs), vf = Median(velaFirst), bf = Median(bareFirst);
        const double vw = WarmFirstBlockMs(*c.text, c.voiceId), bw = Median(bareWarm);
        printf("%-26s %9.1f %9.1f %7.1f%% | %7.3f %7.3f %6.2fx | %7.3f %7.3f %6.2fx\n", c.name, v, b, (v / b - 1) * 100,
               vf, bf, vf / bf, vw, bw, vw / bw);
        printf("%-26s audio: %.1f s through the library, %.1f s from bare espeak-ng\n", "", velaSeconds, bareSeconds);
        if (!tool.empty()) {
            std::vector<double> toolMs, cliMs;
            bool toolOk = true;
            for (int i = 0; i < kRuns; ++i) {
                Clock::time_point t0 = Clock::now();
                toolOk = toolOk && Run({tool, "speak", "--quiet", "--plain", "--lib", voiceDir, "--voice", c.voiceId,
                                        "-i", textFile, "-o", tmp + "/tool.wav"});
                toolMs.push_back(Ms(t0, Clock::now()));
                t0 = Clock::now();
                Run({"espeak-ng", "-v", c.espeakVoice, "-f", textFile, "-w", tmp + "/cli.wav"});
                cliMs.push_back(Ms(t0, Clock::now()));
            }
            if (toolOk)
                printf("%-26s %9.1f %9.1f %7.1f%%   (vela speak -o vs espeak-ng -w, whole commands)\n", "",
                       Median(toolMs), Median(cliMs), (Median(toolMs) / Median(cliMs) - 1) * 100);
            else
                printf("%-26s vela speak -o failed (see its message); espeak-ng -w: %.1f ms\n", "", Median(cliMs));
        }
    }
    Vela_End();
    Run({"rm", "-rf", tmp});
    return 0;
}
