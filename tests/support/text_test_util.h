// Helpers for the text front-end tests: texts written in any code page from
// ASCII, settings records, owned segment lists and their items as values.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/runtime.h"
#include "text/segment.h"
#include "text/text.h"

namespace vela_test {

constexpr int32_t kAllCodePages[] = {936, 950, 932, 949, 1252, 1200, 1201, 65001};

inline bool IsWide(int32_t cp) { return cp == 1200 || cp == 1201; }
inline uint32_t Width(int32_t cp) { return IsWide(cp) ? 2 : 1; }

// ASCII text in the code page: widened to 16-bit units for 1200 (low byte
// first) and 1201 (high byte first), unchanged otherwise.
inline std::string Encode(int32_t cp, const std::string &ascii) {
    if (!IsWide(cp)) return ascii;
    std::string out;
    for (char c : ascii) {
        if (cp == 1200) {
            out += c;
            out += '\0';
        } else {
            out += '\0';
            out += c;
        }
    }
    return out;
}

// The text with the zero bytes the readers expect after it.
inline std::string Padded(const std::string &bytes) { return bytes + std::string(4, '\0'); }

inline VelaConfig MakeConfig(int32_t cp, int16_t tagMode) {
    VelaConfig c = vela::DefaultConfig();
    c.nCodePage = static_cast<uint16_t>(cp);
    c.nTagMode = tagMode;
    return c;
}

struct SegmentListFree {
    void operator()(TextSegment *s) const { vela::FreeSegmentList(s); }
};
using SegmentList = std::unique_ptr<TextSegment, SegmentListFree>;

// Converts bytes (a text in cp, padded here) and returns the list and code.
inline SegmentList Convert(const std::string &bytes, const VelaConfig &cfg, int32_t *rc) {
    std::string text = Padded(bytes);
    TextSegment *first = nullptr;
    *rc = vela::ConvertTextToSegment(text.data(), &cfg, &first);
    return SegmentList(first);
}

// An item's fields as a comparable value.
struct Item {
    uint32_t pos, len, kind, value, argPos, argLen;
    bool operator==(const Item &o) const {
        return pos == o.pos && len == o.len && kind == o.kind && value == o.value && argPos == o.argPos &&
               argLen == o.argLen;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Item &i) {
    return os << "{pos " << i.pos << " len " << i.len << " kind " << i.kind << " value "
              << static_cast<int32_t>(i.value) << " arg " << static_cast<int32_t>(i.argPos) << "+" << i.argLen << "}";
}

inline std::vector<Item> Items(const TextSegment *seg) {
    std::vector<Item> out;
    for (const InsertItem *i = seg ? seg->pInsertList : nullptr; i; i = i->pNext)
        out.push_back({i->dwPos, i->wLen, i->wKind, i->dwValue, i->dwArgPos, i->dwArgLen});
    return out;
}

}  // namespace vela_test
