// Caller text in one of the eight code pages, decoded to Unicode characters
// that remember the byte offset each came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vela_engine_common {

struct DecodedChar {
    char32_t code;  // the character (U+FFFD for a byte sequence that is not one)
    uint32_t pos;   // byte offset of its first byte from the text base
};

// Decodes bytes [begin, begin + len) of base, read in codePage (936, 950,
// 932, 949, 1252, 1200, 1201, 65001; any other value reads as 936, the
// settings default). Offsets are from base. Undecodable bytes become one
// U+FFFD each, so decoding never fails and never reads past the range.
std::vector<DecodedChar> DecodeText(const char *base, uint32_t begin, uint32_t len, uint32_t codePage);

// Reads one character after another from a byte range of base; the same
// rules as DecodeText, for readers that go on only as far as they need.
class Decoder {
public:
    Decoder(const char *base, uint32_t begin, uint32_t len, uint32_t codePage);
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;
    // The next character; false at the end of the range.
    bool Next(DecodedChar *out);

private:
    const char *base_;
    uint32_t pos_;
    const uint32_t end_;
    const bool wide_;
    void *cd_;  // iconv_t
};

// Appends the UTF-8 form of c.
void AppendUtf8(std::string &out, char32_t c);

}  // namespace vela_engine_common
