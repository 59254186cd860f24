// The audio formats by the names a user types: the library's format table
// (VELA_FORMAT_TABLE) with the aliases users type for its rows.
#pragma once

#include <vela/vela.h>

#include <cstdint>
#include <string>

namespace vela_tool {

enum class Coding { Linear, G711, Adpcm };

struct Format {
    const char *name;  // the name --help and the summary use
    uint32_t rate;     // samples per second
    uint32_t bits;     // bits per sample
    Coding coding;
    uint16_t waveTag;      // WAVE format tag
    uint32_t headerBytes;  // the WAVE header when the file has one (0: always raw)
    const char *text;      // the coding in words
};

// Indexed by the library's format number (0..10).
const Format &FormatByNumber(int32_t number);
constexpr int32_t kFormatCount = FORMAT_COUNT;

// The format number for a name, an alias (ulaw, u-law, mulaw, a-law, pcm,
// ...) or a number, case ignored; -1 when none.
int32_t ParseFormat(const std::string &text);

// Bytes of audio per second.
inline uint32_t BytesPerSecond(const Format &f) { return f.rate * f.bits / 8; }

// The line --list-formats and the manual page give a format: its coding
// and how the tool writes it.
std::string Describe(int32_t number);

// Prints the table of formats for --list-formats (and the manual page).
void PrintFormats();

// The code pages a text may be in, and the same as a list for messages
// ("936, 950, ...").
bool IsCodePage(int codePage);
std::string CodePageList();

}  // namespace vela_tool
