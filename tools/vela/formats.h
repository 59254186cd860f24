// The audio formats by the names a user types: the library's format numbers
// with their rate, sample size and the WAVE header each can carry.
#pragma once

#include <cstdint>
#include <string>

namespace vela_tool {

enum class Coding { Linear, G711, Adpcm };

struct Format {
    const char *name;  // the name --help and the summary use
    uint32_t rate;     // samples per second
    uint32_t bits;     // bits per sample
    Coding coding;
    const char *describe;
};

// Indexed by the library's format number (0..10).
const Format &FormatByNumber(int32_t number);
constexpr int32_t kFormatCount = 11;

// The format number for a name, an alias (ulaw, u-law, mulaw, a-law, pcm,
// ...) or a number, case ignored; -1 when none.
int32_t ParseFormat(const std::string &text);

// Bytes of audio per second.
inline uint32_t BytesPerSecond(const Format &f) { return f.rate * f.bits / 8; }

// Prints the table of formats for --list-formats (and the manual page).
void PrintFormats();

}  // namespace vela_tool
