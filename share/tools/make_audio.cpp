// Writes the bundled audio items into the directory given: chime.wav (a
// short two-tone bell) and 1.wav (a soft two-second chord that loops
// without a click, the default background item). 16 kHz mono 16-bit.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 16000;
constexpr double kPi = 3.14159265358979323846;

bool Write(const std::string &path, const std::vector<short> &samples) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        fprintf(stderr, "vela_make_audio: %s: %s\n", path.c_str(), sf_strerror(nullptr));
        return false;
    }
    const sf_count_t n = sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    return n == static_cast<sf_count_t>(samples.size());
}

std::vector<short> Chime() {
    const int n = kRate * 6 / 10;
    std::vector<short> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double attack = std::min(1.0, t / 0.005);
        const double v =
            attack * std::exp(-t * 6.0) * (0.6 * std::sin(2 * kPi * 1318.5 * t) + 0.4 * std::sin(2 * kPi * 1975.5 * t));
        s[static_cast<size_t>(i)] = static_cast<short>(std::lround(v * 20000.0));
    }
    return s;
}

// Whole periods of every partial in two seconds, so the loop joins smoothly.
std::vector<short> BackgroundLoop() {
    const int n = kRate * 2;
    std::vector<short> s(n);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double swell = 0.75 + 0.25 * std::sin(2 * kPi * 0.5 * t);
        const double v = swell * (0.5 * std::sin(2 * kPi * 220.0 * t) + 0.3 * std::sin(2 * kPi * 277.0 * t) +
                                  0.2 * std::sin(2 * kPi * 330.0 * t));
        s[static_cast<size_t>(i)] = static_cast<short>(std::lround(v * 6000.0));
    }
    return s;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: vela_make_audio DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    return Write(dir + "/chime.wav", Chime()) && Write(dir + "/1.wav", BackgroundLoop()) ? 0 : 1;
}
