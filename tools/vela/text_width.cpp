// Display width from the Unicode east-asian wide ranges.
#include "text_width.h"

#include <cstdint>
#include <cstring>

namespace vela_tool {
namespace {

// Measures text in terminal columns by decoding UTF-8 into code points and looking each up in two
// tables of ranges, both ends included. A match in the zero-width table adds nothing, one in the
// wide table adds two, and other characters add one. Padding builds on that measure, not on the
// byte count.
struct Range {
    uint32_t first, last;
};
constexpr Range kWide[] = {
    {0x1100, 0x115F}, {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x20000, 0x3FFFD},
};
constexpr Range kZero[] = {{0x0300, 0x036F}, {0x200B, 0x200F}, {0xFE00, 0xFE0F}};

bool In(const Range *ranges, size_t n, uint32_t c) {
    for (size_t i = 0; i < n; ++i)
        if (c >= ranges[i].first && c <= ranges[i].last) return true;
    return false;
}

}  // namespace

size_t DisplayWidth(const std::string &s) {
    size_t width = 0;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xE4 >> 4 is 14, so three bytes. A stray continuation
        // byte or invalid lead counts as one character.
        const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // The mask keeps the lead's payload bits: E4 B8 AD starts as 4, then becomes 0x138 and
        // 0x4E2D, which is wide.
        uint32_t c = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len && i + k < s.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += len;
        if (In(kZero, sizeof kZero / sizeof kZero[0], c)) continue;
        width += In(kWide, sizeof kWide / sizeof kWide[0], c) ? 2 : 1;
    }
    return width;
}

std::string PadToWidth(const std::string &utf8, size_t width) {
    const size_t w = DisplayWidth(utf8);
    // Comparing first keeps the unsigned subtraction from wrapping.
    return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

// strnlen stops at size, so a completely filled field needs no zero byte.
std::string FieldText(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace vela_tool
