// Helpers of the espeak engine tests: synthesis of a text through the
// library's sessions into one sample stream with its insert records, and
// measurements of the audio (silence, loudness, fundamental frequency).
#pragma once

#include <vela/vela.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vela_test {

struct Record {
    uint32_t type;
    uint32_t value;
    size_t sample;  // sample of the whole output where it stands
};

struct Speech {
    int32_t result = -1;           // ERR_NONE when the session ran to its end
    std::vector<int16_t> samples;  // 16 kHz
    std::vector<Record> records;
    uint32_t blocks = 0;
    std::vector<uint32_t> textPositions;  // reported with each block (engine runs only)
};

// The bundled Mandarin female voice (the default) and a few others.
constexpr const char *kMandarinFemale = "93A47B28-FE41-4E99-9458-7A781484A467";
constexpr const char *kEnglishUsMale = "5C2E8F14-7A3B-4D61-9E0C-2B8D4F6A1C37";

// A settings record: the library's defaults with voice, code page and tag mode.
VelaConfig Settings(const char *voiceId, uint16_t codePage = 65001, int16_t tagMode = 1);
// Synthesises text (bytes in the record's code page) in format 0.
Speech Synthesise(const std::string &text, const VelaConfig &config);

double Seconds(const std::vector<int16_t> &s);
double Rms(const std::vector<int16_t> &s, size_t begin = 0, size_t end = SIZE_MAX);
// The longest run of samples whose magnitude stays below limit: its start and length.
std::pair<size_t, size_t> LongestQuiet(const std::vector<int16_t> &s, int limit);
// Median fundamental frequency (Hz) of the voiced 40 ms frames.
double MedianF0(const std::vector<int16_t> &s);
// The samples of the bundled audio item chime.wav (a failed read is a
// test failure).
std::vector<int16_t> Chime();
// Where needle occurs in haystack sample for sample, or SIZE_MAX.
size_t FindExact(const std::vector<int16_t> &haystack, const std::vector<int16_t> &needle);

// Text converted from UTF-8 with iconv ("GBK", "BIG5", "UTF-16LE", ...).
std::string Encode(const std::string &utf8, const char *to);

}  // namespace vela_test
