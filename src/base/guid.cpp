/*
 * Converts 16-byte voice IDs to and from dashed hex text and compares them. Parsing moves one
 * position through the text from group to group, and builds the result in a local copy that
 * reaches the caller only at the end. The functions share no state, so calls need no order.
 */
#include "base/guid.h"

#include <cstdio>
#include <cstring>

namespace vela {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads n hex digits at text[*pos]; false on a non-hex character.
bool ReadHex(const char *text, size_t *pos, int n, uint32_t *value) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        int d = HexValue(text[*pos]);
        if (d < 0) return false;
        // Each digit shifts the earlier ones up four bits: "1F" gives 1, then 16 | 15 = 31.
        v = (v << 4) | static_cast<uint32_t>(d);
        ++*pos;
    }
    *value = v;
    return true;
}

}  // namespace

bool ParseGuidText(const char *text, VelaGuid *out) {
    // Only over-long text is refused here; shorter text fails below, because its terminator is
    // neither a hex digit nor '-'.
    if (!text || strnlen(text, kGuidTextLen + 1) > kGuidTextLen) return false;
    VelaGuid g;
    size_t pos = 0;
    uint32_t v;
    if (!ReadHex(text, &pos, 8, &v) || text[pos++] != '-') return false;
    g.Data1 = v;
    if (!ReadHex(text, &pos, 4, &v) || text[pos++] != '-') return false;
    g.Data2 = static_cast<uint16_t>(v);
    if (!ReadHex(text, &pos, 4, &v) || text[pos++] != '-') return false;
    g.Data3 = static_cast<uint16_t>(v);
    for (int i = 0; i < 8; ++i) {
        // The last eight bytes are written as two, a dash, then six.
        if (i == 2 && text[pos++] != '-') return false;
        if (!ReadHex(text, &pos, 2, &v)) return false;
        g.Data4[i] = static_cast<uint8_t>(v);
    }
    *out = g;
    return true;
}

void FormatGuidText(const VelaGuid &g, char out[kGuidTextLen + 1]) {
    snprintf(out, kGuidTextLen + 1, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(g.Data1),
             g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
             g.Data4[7]);
}

bool GuidEqual(const VelaGuid &a, const VelaGuid &b) { return memcmp(&a, &b, sizeof a) == 0; }

}  // namespace vela
