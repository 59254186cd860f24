// The format table and its names.
#include "formats.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

namespace vela_tool {
namespace {

// The position in this table is the format number that FormatByNumber, ParseFormat and kAliases
// use, so moving or inserting an entry renumbers those after it. The aliases hold plain numbers
// and would then point at other formats.
constexpr Format kFormats[kFormatCount] = {
    {"default", 16000, 16, Coding::Linear, "16-bit linear PCM (as pcm16k)"},
    {"vox6k", 6000, 4, Coding::Adpcm, "Dialogic ADPCM, written raw"},
    {"vox8k", 8000, 4, Coding::Adpcm, "Dialogic ADPCM, written raw"},
    {"alaw", 8000, 8, Coding::G711, "G.711 A-law, raw unless --wav"},
    {"ulaw", 8000, 8, Coding::G711, "G.711 mu-law, raw unless --wav"},
    {"pcm8-8k", 8000, 8, Coding::Linear, "8-bit unsigned linear PCM"},
    {"pcm16-8k", 8000, 16, Coding::Linear, "16-bit linear PCM"},
    {"pcm8-16k", 16000, 8, Coding::Linear, "8-bit unsigned linear PCM"},
    {"pcm16k", 16000, 16, Coding::Linear, "16-bit linear PCM"},
    {"pcm8-11k", 11025, 8, Coding::Linear, "8-bit unsigned linear PCM"},
    {"pcm16-11k", 11025, 16, Coding::Linear, "16-bit linear PCM"},
};

// Other names users type for the same formats.
constexpr struct {
    const char *alias;
    // An index into kFormats: "mulaw" gives 4, the "ulaw" entry.
    int32_t number;
} kAliases[] = {
    {"pcm", 8},   {"pcm16", 8},     {"linear", 8}, {"mulaw", 4},   {"u-law", 4}, {"mu-law", 4},
    {"g711u", 4}, {"pcmu", 4},      {"a-law", 3},  {"g711a", 3},   {"pcma", 3},  {"vox", 2},
    {"adpcm", 2}, {"pcm16-16k", 8}, {"pcm8k", 6},  {"pcm11k", 10},
};

}  // namespace

// A number outside 0..10 yields entry 0, "default", so the returned reference is valid for any
// input.
const Format &FormatByNumber(int32_t number) { return kFormats[number >= 0 && number < kFormatCount ? number : 0]; }

int32_t ParseFormat(const std::string &text) {
    for (int32_t i = 0; i < kFormatCount; ++i)
        if (strcasecmp(text.c_str(), kFormats[i].name) == 0) return i;
    for (const auto &a : kAliases)
        if (strcasecmp(text.c_str(), a.alias) == 0) return a.number;
    char *end = nullptr;
    // Reached when no name or alias matched. "8" gives 8, while "8k" leaves *end at 'k' and is
    // refused. A number too large for long is clamped by strtol and then fails the range test.
    const long n = strtol(text.c_str(), &end, 10);
    if (!text.empty() && !*end && n >= 0 && n < kFormatCount) return static_cast<int32_t>(n);
    return -1;
}

void PrintFormats() {
    printf("%-3s %-10s %6s %4s  %s\n", "N", "NAME", "RATE", "BITS", "CODING");
    for (int32_t i = 0; i < kFormatCount; ++i) {
        const Format &f = kFormats[i];
        printf("%-3d %-10s %6u %4u  %s\n", i, f.name, f.rate, f.bits, f.describe);
    }
    // Written by hand, not generated from kAliases, so a change there has to be carried over here.
    printf("aliases: pcm (pcm16k), ulaw = mulaw = u-law, alaw = a-law, vox (vox8k); case is ignored\n");
}

}  // namespace vela_tool
