// The format table and its names, and the code pages, from the library's
// tables.
#include "formats.h"

#include <strings.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace vela_tool {
namespace {

constexpr Format kFormats[] = {
#define VELA_X_FORMAT(number, name, bits, rate, coding, tag, header, text) \
    {name, rate, bits, Coding::coding, tag, header, text},
    VELA_FORMAT_TABLE(VELA_X_FORMAT)
#undef VELA_X_FORMAT
};
static_assert(sizeof kFormats / sizeof kFormats[0] == kFormatCount, "one row per format number");

#define VELA_X_PAGE(page) page,
constexpr int kCodePages[] = {VELA_CODEPAGE_TABLE(VELA_X_PAGE)};
#undef VELA_X_PAGE

// Other names users type for the same formats.
constexpr struct {
    const char *alias;
    int32_t number;
} kAliases[] = {
    {"pcm", 8},   {"pcm16", 8},     {"linear", 8}, {"mulaw", 4},   {"u-law", 4}, {"mu-law", 4},
    {"g711u", 4}, {"pcmu", 4},      {"a-law", 3},  {"g711a", 3},   {"pcma", 3},  {"vox", 2},
    {"adpcm", 2}, {"pcm16-16k", 8}, {"pcm8k", 6},  {"pcm11k", 10},
};

}  // namespace

const Format &FormatByNumber(int32_t number) { return kFormats[number >= 0 && number < kFormatCount ? number : 0]; }

int32_t ParseFormat(const std::string &text) {
    for (int32_t i = 0; i < kFormatCount; ++i)
        if (strcasecmp(text.c_str(), kFormats[i].name) == 0) return i;
    for (const auto &a : kAliases)
        if (strcasecmp(text.c_str(), a.alias) == 0) return a.number;
    char *end = nullptr;
    const long n = strtol(text.c_str(), &end, 10);
    if (!text.empty() && !*end && n >= 0 && n < kFormatCount) return static_cast<int32_t>(n);
    return -1;
}

std::string Describe(int32_t number) {
    const Format &f = FormatByNumber(number);
    std::string d = f.text;
    if (number == FORMAT_DEFAULT) return d + " (as " + FormatByNumber(FORMAT_PCM16_16K).name + ")";
    if (f.headerBytes == 0) return d + ", written raw";
    if (f.coding != Coding::Linear) return d + ", raw unless --wav";
    return d;
}

void PrintFormats() {
    printf("%-3s %-10s %6s %4s  %s\n", "N", "NAME", "RATE", "BITS", "CODING");
    for (int32_t i = 0; i < kFormatCount; ++i) {
        const Format &f = kFormats[i];
        printf("%-3d %-10s %6u %4u  %s\n", i, f.name, f.rate, f.bits, Describe(i).c_str());
    }
    printf("aliases: pcm (pcm16k), ulaw = mulaw = u-law, alaw = a-law, vox (vox8k); case is ignored\n");
}

bool IsCodePage(int codePage) {
    return std::find(std::begin(kCodePages), std::end(kCodePages), codePage) != std::end(kCodePages);
}

std::string CodePageList() {
    std::string list;
    for (const int page : kCodePages) list += (list.empty() ? "" : ", ") + std::to_string(page);
    return list;
}

}  // namespace vela_tool
