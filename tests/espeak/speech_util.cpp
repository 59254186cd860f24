// Session synthesis and audio measurements for the espeak engine tests.
#include "speech_util.h"

#include <gtest/gtest.h>
#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "iconv_text.h"

namespace vela_test {

// Fields not set here are zero, which leaves background audio off until a test sets nBackAudio.
// Pitch, volume and speed get 5, between the 1 and 9 that the tag tests use. snprintf cuts an
// overlong id and terminates it.
VelaConfig Settings(const char *voiceId, uint16_t codePage, int16_t tagMode) {
    VelaConfig c{};
    c.wVersion = 4;
    c.nCodePage = codePage;
    snprintf(c.VoiceID, sizeof c.VoiceID, "%s", voiceId);
    c.nPitch = c.nVolume = c.nSpeed = 5;
    c.nTagMode = tagMode;
    c.nTryTimes = 10;
    c.nIdleTime = 10;
    c.nVoiceStyle = 1;
    c.nBackAudioVolume = 50;
    c.nBackAudioFlag = 1;
    return c;
}

Speech Synthesise(const std::string &text, const VelaConfig &config) {
    Speech out;
    std::string buf = text;
    buf.append(4, '\0');
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    // A failed start returns its code with no samples, and there is no session to stop.
    out.result = Vela_SessionStart(buf.data(), &id, 0, &config, 0, &bits, &rate);
    if (out.result != ERR_NONE) return out;
    for (;;) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t n = 0;
        // The second argument alternates between 0 and 1 from block to block.
        const int32_t rc = Vela_SessionGetData(id, static_cast<int32_t>(out.blocks % 2), &data, &len, 0, &info, &n);
        // The closing code becomes the result: ERR_NONE after a complete run, otherwise the error,
        // with the audio received so far kept.
        if (rc != ERR_MORETEXT) {
            out.result = rc;
            break;
        }
        ++out.blocks;
        // Records are added before the block's samples, so samples.size() is still the block's
        // start. Offsets are in bytes: with 3200 samples held, an offset of 640 gives sample 3520.
        for (int32_t i = 0; i < n; ++i)
            out.records.push_back(
                {info[i].nInfoType, info[i].dwInfoValue, out.samples.size() + info[i].dwInfoOffset / 2});
        const int16_t *s = static_cast<const int16_t *>(data);
        out.samples.insert(out.samples.end(), s, s + len / 2);
    }
    Vela_SessionStop(id);
    return out;
}

double Seconds(const std::vector<int16_t> &s) { return static_cast<double>(s.size()) / 16000.0; }

// The end is clamped to the vector, and an empty range gives 0 instead of a division by zero.
double Rms(const std::vector<int16_t> &s, size_t begin, size_t end) {
    end = std::min(end, s.size());
    if (begin >= end) return 0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i) sum += static_cast<double>(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

std::pair<size_t, size_t> LongestQuiet(const std::vector<int16_t> &s, int limit) {
    size_t bestStart = 0, best = 0, start = 0;
    // Runs one step past the end so that a quiet stretch reaching the last sample is closed too.
    // For 5, 0, 0, 3, 0, 0, 0 and limit 1 the result is start 4, length 3. Of equal runs the first
    // wins.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && std::abs(s[i]) < limit) continue;
        if (i - start > best) {
            best = i - start;
            bestStart = start;
        }
        start = i + 1;
    }
    return {bestStart, best};
}

double MedianF0(const std::vector<int16_t> &s) {
    constexpr size_t kFrame = 640;  // 40 ms
    // Lags of 32 to 266 samples cover 500 down to about 60 Hz.
    constexpr size_t kMinLag = 16000 / 500, kMaxLag = 16000 / 60;
    std::vector<double> f0;
    // Frames overlap by half, and the bound keeps the longest lag inside the vector. Frames with
    // little sound are skipped.
    for (size_t at = 0; at + kFrame + kMaxLag < s.size(); at += kFrame / 2) {
        if (Rms(s, at, at + kFrame) < 500) continue;
        double energy = 0;
        for (size_t i = 0; i < kFrame; ++i) energy += static_cast<double>(s[at + i]) * s[at + i];
        double bestCorr = 0;
        size_t bestLag = 0;
        for (size_t lag = kMinLag; lag <= kMaxLag; ++lag) {
            double c = 0;
            for (size_t i = 0; i < kFrame; ++i) c += static_cast<double>(s[at + i]) * s[at + i + lag];
            // The strict comparison keeps the shorter of two equally good lags, the period and not
            // its multiple.
            if (c > bestCorr) {
                bestCorr = c;
                bestLag = lag;
            }
        }
        // A match below half the frame's energy counts as unvoiced. A lag of 160 gives 100 Hz.
        if (bestLag && bestCorr > 0.5 * energy) f0.push_back(16000.0 / static_cast<double>(bestLag));
    }
    if (f0.empty()) return 0;
    // The median keeps a few frames with a wrong lag from shifting the result.
    std::nth_element(f0.begin(), f0.begin() + static_cast<long>(f0.size() / 2), f0.end());
    return f0[f0.size() / 2];
}

// Needs the library to be started. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value.
std::vector<int16_t> Chime() {
    int32_t item = 0;
    uint32_t length = 0;
    EXPECT_EQ(ADLIB_FindAudioItem("chime.wav", &item), ADLIB_OK);
    EXPECT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_OK);
    std::vector<int16_t> s(length);
    uint32_t got = 0;
    EXPECT_EQ(ADLIB_ReadAudioItem(item, 0, s.data(), length, &got), ADLIB_OK);
    s.resize(got);
    return s;
}

// SIZE_MAX means not found; an empty needle is found at 0.
size_t FindExact(const std::vector<int16_t> &haystack, const std::vector<int16_t> &needle) {
    auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    return it == haystack.end() ? SIZE_MAX : static_cast<size_t>(it - haystack.begin());
}

// The result may contain zero bytes in wide encodings, so its length is out.size().
std::string Encode(const std::string &utf8, const char *to) {
    std::string out;
    ConvertWithIconv(utf8, "UTF-8", to, &out);
    return out;
}

}  // namespace vela_test
