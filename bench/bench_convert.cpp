// Conversion benchmark: 60 s of synthetic speech-like 16000 Hz audio is
// converted to every format in 128 KiB blocks, as a session converts it.
// Prints the throughput (seconds of audio per second), the speed-up over the
// plain reference implementation and, when sox is on PATH, over sox doing the
// same conversion (its start-up time, measured on an empty input, taken off).
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/convert.h"
#include "reference_convert.h"

// POSIX leaves this declaration to the program; RunSox passes it on so that sox gets the same
// environment.
extern char **environ;

namespace {

constexpr int kRate = 16000;
constexpr int kSeconds = 60;
// 128 KiB of two-byte samples is 65536 a block, so the 960000 samples take 15 blocks, the last one
// holding 42496.
constexpr size_t kBlockSamples = 128 * 1024 / 2;
constexpr uint32_t kTailRoom = 256;

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Voiced speech stand-in: harmonics of a gliding pitch under two formant
// peaks, a syllable-rate envelope with pauses, and a little noise.
std::vector<int16_t> SynthesiseSpeech() {
    const size_t n = static_cast<size_t>(kRate) * kSeconds;
    std::vector<int16_t> s(n);
    // The fixed seed gives repeated runs of one build the same signal, so their timings can be
    // compared.
    std::mt19937 rng(20240601);
    std::normal_distribution<double> noise(0.0, 300.0);
    const double pi = 3.14159265358979323846;
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double f0 = 150.0 + 40.0 * std::sin(2 * pi * 0.3 * t) + 15.0 * std::sin(2 * pi * 2.1 * t);
        // The phase is summed step by step because the pitch moves; computing it as f0 * t would
        // make the phase jump about as f0 changes. At 150 Hz a step is about 0.059 radians.
        phase += 2 * pi * f0 / kRate;
        const double f1 = 500.0 + 200.0 * std::sin(2 * pi * 0.7 * t);
        const double f2 = 1500.0 + 500.0 * std::sin(2 * pi * 0.45 * t);
        double v = 0.0;
        // Harmonics at or above 8000 Hz would alias. With f0 at most 205 Hz the thirtieth lies at
        // 6150 Hz, so for now the count ends the loop, and the second test matters only if the
        // pitch range or the count grows.
        for (int h = 1; h <= 30 && h * f0 < kRate / 2; ++h) {
            const double f = h * f0;
            const double g = 1.0 / h + 1.5 * std::exp(-std::pow((f - f1) / 150.0, 2)) +
                             0.8 * std::exp(-std::pow((f - f2) / 250.0, 2));
            v += g * std::sin(h * phase);
        }
        // The negative half of the sine becomes silence, which leaves a gap after each syllable.
        const double syllable = std::max(0.0, std::sin(2 * pi * 3.7 * t));
        // Speech for 3.4 s of every 4 s; the other 0.6 s holds only noise.
        const double pause = std::fmod(t, 4.0) < 3.4 ? 1.0 : 0.0;
        v = 6000.0 * v * syllable * pause + noise(rng);
        // The clamp must come before the cast, since converting an out-of-range double to int16_t
        // is undefined.
        s[i] = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
    }
    return s;
}

struct FormatInfo {
    int format;
    const char *name;
    const char *soxArgs[8];  // output options for sox, null-terminated
};

// The numbers go unchanged to both converters. Keep them above zero, because main takes format 0
// to mean all of them.
constexpr FormatInfo kFormats[] = {
    {1, "Dialogic ADPCM 6000 Hz", {"-t", "vox", "-r", "6000", nullptr}},
    {2, "Dialogic ADPCM 8000 Hz", {"-t", "vox", "-r", "8000", nullptr}},
    {3, "A-law 8000 Hz", {"-t", "raw", "-e", "a-law", "-b", "8", "-r", "8000"}},
    {4, "mu-law 8000 Hz", {"-t", "raw", "-e", "u-law", "-b", "8", "-r", "8000"}},
    {5, "PCM 8-bit 8000 Hz", {"-t", "raw", "-e", "unsigned", "-b", "8", "-r", "8000"}},
    {6, "PCM 16-bit 8000 Hz", {"-t", "raw", "-e", "signed", "-b", "16", "-r", "8000"}},
    {7, "PCM 8-bit 16000 Hz", {"-t", "raw", "-e", "unsigned", "-b", "8", "-r", "16000"}},
    {8, "PCM 16-bit 16000 Hz", {"-t", "raw", "-e", "signed", "-b", "16", "-r", "16000"}},
    {9, "PCM 8-bit 11025 Hz", {"-t", "raw", "-e", "unsigned", "-b", "8", "-r", "11025"}},
    {10, "PCM 16-bit 11025 Hz", {"-t", "raw", "-e", "signed", "-b", "16", "-r", "11025"}},
};

// Converts the whole signal block by block; returns the seconds taken and
// the concatenated output in out.
double RunLibrary(int format, const std::vector<int16_t> &audio, std::vector<uint8_t> &out) {
    // Input and output share this buffer: the conversion overwrites the samples and returns the
    // output length in bytes. The capacity passed is 131072 + 256 = 131328 bytes.
    std::vector<uint8_t> block(2 * kBlockSamples + kTailRoom);
    out.clear();
    double busy = 0.0;
    for (size_t at = 0; at < audio.size(); at += kBlockSamples) {
        const size_t n = std::min(kBlockSamples, audio.size() - at);
        // Copied afresh for each block because the conversion destroys its input. The copy and the
        // append below stay outside the timed span.
        std::memcpy(block.data(), audio.data() + at, 2 * n);
        const auto start = Clock::now();
        const uint32_t len = vela::ConvertAudioFormat(format, kRate, block.data(), static_cast<uint32_t>(2 * n),
                                                      static_cast<uint32_t>(block.size()));
        busy += SecondsSince(start);
        out.insert(out.end(), block.begin(), block.begin() + len);
    }
    return busy;
}

// Cuts the signal at the same places as RunLibrary, so main can compare the two outputs byte for
// byte. Building the input block is not timed, but allocating the returned vector is.
double RunReference(int format, const std::vector<int16_t> &audio, std::vector<uint8_t> &out) {
    out.clear();
    double busy = 0.0;
    for (size_t at = 0; at < audio.size(); at += kBlockSamples) {
        const size_t n = std::min(kBlockSamples, audio.size() - at);
        const std::vector<int16_t> block(audio.begin() + at, audio.begin() + at + n);
        const auto start = Clock::now();
        const std::vector<uint8_t> converted = vela_ref::ReferenceConvert(format, block);
        busy += SecondsSince(start);
        out.insert(out.end(), converted.begin(), converted.end());
    }
    return busy;
}

bool SoxOnPath() {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs(path);
    size_t from = 0;
    while (from <= dirs.size()) {
        // min turns npos into the end of the string. For "/usr/bin:/bin" the parts are 0 to 8 and
        // 9 to 13; from then becomes 14 and the loop ends.
        const size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string candidate = dirs.substr(from, to - from) + "/sox";
        // Empty parts are passed over; they would otherwise test "/sox" in the root directory.
        if (to > from && access(candidate.c_str(), X_OK) == 0) return true;
        from = to + 1;
    }
    return false;
}

// Runs sox on a raw 16000 Hz input file (argument vector, no shell); returns
// the seconds taken, or a negative value when sox fails.
double RunSox(const FormatInfo &f, const std::string &input, const std::string &output) {
    // Raw input has no header, so its rate, encoding and channel count must be spelled out. sox
    // applies options to the file name that follows them, hence the order: input options, input,
    // output options, output.
    std::vector<const char *> argv = {"sox",    "-V1", "-t", "raw", "-r", "16000",      "-e",
                                      "signed", "-b",  "16", "-c",  "1",  input.c_str()};
    // Visits all eight slots instead of stopping at a null, because the raw formats fill every
    // slot and have none.
    for (const char *a : f.soxArgs)
        if (a) argv.push_back(a);
    argv.push_back(output.c_str());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "sox", nullptr, nullptr, const_cast<char *const *>(argv.data()), environ) != 0) return -1.0;
    int status = 0;
    // Death by a signal counts as failure, like a non-zero exit status. The time returned covers
    // the whole process, from spawn to exit.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1.0;
    return SecondsSince(start);
}

bool WriteRaw(const std::string &path, const int16_t *data, size_t n) {
    FILE *fp = std::fopen(path.c_str(), "wb");
    if (!fp) return false;
    const bool ok = std::fwrite(data, 2, n, fp) == n;
    // fclose stands first so that the file is closed even after a short write, and its result also
    // catches data that failed to flush. With n 0 the write counts as complete, which is how the
    // empty input is made.
    return std::fclose(fp) == 0 && ok;
}

// Takes the minimum, as other load on the machine can only lengthen a run. Each run clears out
// first, so it ends up holding the last run's output alone.
double BestOf(int runs, double (*run)(int, const std::vector<int16_t> &, std::vector<uint8_t> &), int format,
              const std::vector<int16_t> &audio, std::vector<uint8_t> &out) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) best = std::min(best, run(format, audio, out));
    return best;
}

}  // namespace

// Options: --library-only [format] skips the reference and sox, optionally
// running one format only (for profiling).
int main(int argc, char **argv) {
    const bool libraryOnly = argc > 1 && std::strcmp(argv[1], "--library-only") == 0;
    // atoi gives 0 for text that is not a number, which selects every format. A number missing
    // from the table prints only the headings.
    const int onlyFormat = libraryOnly && argc > 2 ? std::atoi(argv[2]) : 0;
    const std::vector<int16_t> audio = SynthesiseSpeech();
    const bool sox = !libraryOnly && SoxOnPath();

    char dirTemplate[] = "/tmp/bench_convert.XXXXXX";
    // mkdtemp fills in the template in place, so dir points into dirTemplate. If it is null, the
    // paths stay empty, soxReady is false and the sox columns show "-".
    const char *dir = sox ? mkdtemp(dirTemplate) : nullptr;
    const std::string input = dir ? std::string(dir) + "/speech.raw" : "";
    const std::string empty = dir ? std::string(dir) + "/empty.raw" : "";
    const std::string output = dir ? std::string(dir) + "/out" : "";
    const bool soxReady = dir && WriteRaw(input, audio.data(), audio.size()) && WriteRaw(empty, nullptr, 0);

    std::printf("%d s of 16000 Hz audio in %zu-byte blocks\n", kSeconds, 2 * kBlockSamples);
    std::printf("%-24s %14s %14s %10s %12s %10s\n", "format", "audio s/s", "reference s/s", "vs ref", "sox s/s",
                "vs sox");
    for (const FormatInfo &f : kFormats) {
        if (onlyFormat && f.format != onlyFormat) continue;
        std::vector<uint8_t> fast, ref;
        // Library-only mode makes 50 runs, which gives a profiler more to sample.
        const double tFast = BestOf(libraryOnly ? 50 : 5, RunLibrary, f.format, audio, fast);
        const double tRef = libraryOnly ? 0.0 : BestOf(2, RunReference, f.format, audio, ref);
        const char *same = libraryOnly || fast == ref ? "" : "  OUTPUT DIFFERS FROM REFERENCE";
        // In library-only mode tRef is 0, so the reference rate prints as infinity and the ratio
        // as 0.0x.
        const auto rate = [](double t) { return t > 0 ? kSeconds / t : INFINITY; };

        std::string soxRate = "-", soxRatio = "-";
        if (soxReady) {
            double tSox = 1e30, tEmpty = 1e30;
            const std::string ext = f.format <= 2 ? ".vox" : ".raw";
            for (int i = 0; i < 3; ++i) {
                // A failed run returns -1, which wins the minimum, so a single failure fails the
                // test below and leaves "-" in both columns.
                tSox = std::min(tSox, RunSox(f, input, output + ext));
                tEmpty = std::min(tEmpty, RunSox(f, empty, output + ext));
            }
            if (tSox > 0 && tEmpty > 0) {
                // If the runs take 0.050 s and 0.030 s, the work is 0.020 s, or 3000 s of audio
                // per second; with tFast at 0.004 s the ratio is 5.0x. The floor keeps the divisor
                // positive when the empty run was the slower one.
                const double work = std::max(tSox - tEmpty, 1e-6);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.0f", kSeconds / work);
                soxRate = buf;
                std::snprintf(buf, sizeof buf, "%.1fx", work / tFast);
                soxRatio = buf;
            }
        }
        std::printf("%-24s %14.0f %14.0f %9.1fx %12s %10s%s\n", f.name, rate(tFast), rate(tRef), tRef / tFast,
                    soxRate.c_str(), soxRatio.c_str(), same);
    }
    if (dir) {
        // rmdir needs an empty directory, so any new output extension used above must be added to
        // this list. Names that were never created just make unlink fail, which is ignored.
        for (const char *name : {"/speech.raw", "/empty.raw", "/out.vox", "/out.raw"})
            unlink((std::string(dir) + name).c_str());
        rmdir(dir);
    }
    return 0;
}
