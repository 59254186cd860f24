// The character reader and keyword tests for the eight code pages. Values of
// multi-byte characters pack the first byte low; only ASCII keywords and
// digits are ever compared with them.
#include "base/chars.h"

namespace vela {
namespace {

inline uint32_t B(const char *p, int i) { return static_cast<unsigned char>(p[i]); }

inline bool IsDbcsPage(int32_t cp) { return cp == 936 || cp == 950 || cp == 932 || cp == 949; }

inline uint32_t FoldUpper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

bool AtTerminator(const char *pos, int32_t cp) {
    if (IsWideCodePage(cp)) return pos[0] == 0 && pos[1] == 0;
    return pos[0] == 0;
}

bool MatchKeyword(const char *pos, const char *keyword, int32_t cp, bool whole) {
    if (!keyword) return AtTerminator(pos, cp);
    const char *p = pos;
    for (const char *k = keyword;; ++k) {
        uint32_t want = static_cast<unsigned char>(*k);
        if (want == 0 && !whole) return true;
        uint32_t got = NextChar(&p, cp);
        if (FoldUpper(got) != FoldUpper(want)) return false;
        if (want == 0) return true;
    }
}

}  // namespace

size_t TextByteLength(const char *text, int32_t codePage) {
    if (!text) return 0;
    size_t n = 0;
    if (IsWideCodePage(codePage)) {
        while (text[n] != 0 || text[n + 1] != 0) n += 2;
        return n;
    }
    while (text[n] != 0) ++n;
    return n;
}

uint32_t NextChar(const char **pos, int32_t cp) {
    const char *p = *pos;
    uint32_t b0 = B(p, 0);
    if (IsWideCodePage(cp)) {
        uint32_t b1 = B(p, 1);
        uint32_t v = cp == 1201 ? (b0 << 8) | b1 : (b1 << 8) | b0;
        if (v != 0) *pos = p + 2;
        return v;
    }
    if (b0 == 0) return 0;
    if (IsDbcsPage(cp) && b0 >= 0x81 && b0 <= 0xFE) {
        uint32_t b1 = B(p, 1);
        if (cp == 936 && b1 >= '0' && b1 <= '9') {
            // Each further byte is read only when the one before it is in
            // range, so a terminator stops the read.
            uint32_t b2 = B(p, 2);
            if (b2 >= 0x81 && b2 <= 0xFE) {
                uint32_t b3 = B(p, 3);
                if (b3 >= '0' && b3 <= '9') {
                    *pos = p + 4;
                    return (b3 << 24) | (b2 << 16) | (b1 << 8) | b0;
                }
            }
        }
        if (b1 >= 0x40 && b1 <= 0xFE) {
            *pos = p + 2;
            return (b1 << 8) | b0;
        }
    } else if (cp == 65001 && b0 >= 0x80) {
        // Continuation bytes are not validated, but a zero byte among them is
        // the terminator: a lead byte cut off by the end of the text reads as
        // one byte, so that no scan ever steps over the end of the text.
        int need = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : 3;
        for (int i = 1; i <= need; ++i) {
            if (B(p, i) == 0) {
                *pos = p + 1;
                return b0;
            }
        }
        if ((b0 & 0xE0) == 0xC0) {
            *pos = p + 2;
            return ((b0 & 0x1F) << 6) | (B(p, 1) & 0x3F);
        }
        if ((b0 & 0xF0) == 0xE0) {
            *pos = p + 3;
            return ((b0 & 0x0F) << 12) | ((B(p, 1) & 0x3F) << 6) | (B(p, 2) & 0x3F);
        }
        *pos = p + 4;
        return ((b0 & 0x07) << 18) | ((B(p, 1) & 0x3F) << 12) | ((B(p, 2) & 0x3F) << 6) | (B(p, 3) & 0x3F);
    }
    *pos = p + 1;
    return b0;
}

bool StartsWithNoCase(const char *pos, const char *keyword, int32_t codePage) {
    return MatchKeyword(pos, keyword, codePage, false);
}

bool EqualsNoCase(const char *pos, const char *keyword, int32_t codePage) {
    return MatchKeyword(pos, keyword, codePage, true);
}

uint32_t ParseDigits(const char *pos, int32_t count, int32_t codePage) {
    uint32_t value = 0;
    const char *p = pos;
    for (int32_t i = 0; i < count; ++i) value = value * 10 + (NextChar(&p, codePage) - '0');
    return value;
}

}  // namespace vela
