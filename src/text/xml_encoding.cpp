// Encoding detection and the form of a markup document the parser reads.
// UTF-8 and UTF-16 are read in place; the other code pages go through iconv
// in stretches (ASCII bytes are copied), each character's raw offset known
// from its bytes, the four-byte sequences of GB 18030 included.
#include "text/xml_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <new>

#include <vela/vela.h>

namespace vela {
namespace {

struct EncodingName {
    const char *name;
    int32_t codePage;
};

// Names an XML declaration may give, with the code page the document is
// read in. ISO-8859-1 is read as its superset 1252, EUC-KR as 949, the
// Chinese simplified names as GB 18030, Big5 as code page 950.
constexpr EncodingName kEncodingNames[] = {
    {"UTF-8", 65001},     {"UTF8", 65001},         {"US-ASCII", 65001},    {"ASCII", 65001}, {"UTF-16", 0},
    {"UTF-16LE", 0},      {"UTF-16BE", 0},         {"WINDOWS-1252", 1252}, {"CP1252", 1252}, {"ISO-8859-1", 1252},
    {"ISO_8859-1", 1252}, {"LATIN1", 1252},        {"GBK", 936},           {"GB2312", 936},  {"GB18030", 936},
    {"CP936", 936},       {"EUC-CN", 936},         {"X-GBK", 936},         {"BIG5", 950},    {"BIG-5", 950},
    {"CP950", 950},       {"SHIFT_JIS", 932},      {"SHIFT-JIS", 932},     {"SJIS", 932},    {"CP932", 932},
    {"WINDOWS-31J", 932}, {"MS_KANJI", 932},       {"X-SJIS", 932},        {"EUC-KR", 949},  {"CP949", 949},
    {"UHC", 949},         {"KS_C_5601-1987", 949},
};

// iconv name of each 8-bit code page read through iconv.
struct IconvName {
    int32_t codePage;
    const char *name;
};
constexpr IconvName kIconvNames[] = {
    {1252, "CP1252"}, {936, "GB18030"}, {950, "CP950"}, {932, "CP932"}, {949, "CP949"},
};

constexpr int32_t kHintPages[] = {1252, 936, 950, 932, 949};

inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of encoding="..." in an XML declaration at the start of an 8-bit
// document; false when there is no declaration or no encoding in it.
bool DeclaredEncoding(const char *p, const char *end, const char **name, size_t *nameLen) {
    if (end - p < 6 || memcmp(p, "<?xml", 5) != 0 || !IsXmlSpace(p[5])) return false;
    // The declaration is short; a long one is not looked at further than this.
    const char *limit = end - p > 512 ? p + 512 : end;
    const char *close = p + 5;
    while (close + 1 < limit && !(close[0] == '?' && close[1] == '>')) ++close;
    for (const char *q = p + 5; q + 8 <= close; ++q) {
        if (memcmp(q, "encoding", 8) != 0 || !IsXmlSpace(q[-1])) continue;
        const char *v = q + 8;
        while (v < close && IsXmlSpace(*v)) ++v;
        if (v >= close || *v != '=') return false;
        ++v;
        while (v < close && IsXmlSpace(*v)) ++v;
        if (v >= close || (*v != '"' && *v != '\'')) return false;
        const char quote = *v++;
        const char *e = v;
        while (e < close && *e != quote) ++e;
        if (e >= close) return false;
        *name = v;
        *nameLen = static_cast<size_t>(e - v);
        return true;
    }
    return false;
}

struct IconvHandle {
    explicit IconvHandle(const char *from) : cd(iconv_open("UTF-32LE", from)) {}
    ~IconvHandle() {
        if (ok()) iconv_close(cd);
    }
    IconvHandle(const IconvHandle &) = delete;
    IconvHandle &operator=(const IconvHandle &) = delete;
    bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t cd;
};

}  // namespace

int32_t CodePageOfEncodingName(const char *name, size_t len) {
    for (const EncodingName &e : kEncodingNames) {
        if (strlen(e.name) != len) continue;
        size_t i = 0;
        while (i < len && Upper(name[i]) == e.name[i]) ++i;
        if (i == len) return e.codePage;
    }
    return -1;
}

bool DetectDocumentEncoding(const char *buf, uint32_t len, int32_t hintCodePage, DocumentEncoding *out) {
    const auto *b = reinterpret_cast<const unsigned char *>(buf);
    *out = DocumentEncoding{};
    out->length = len;
    if (len >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        out->codePage = 65001;
        out->bomBytes = 3;
        out->length = static_cast<uint32_t>(strnlen(buf, len));
        return true;
    }
    if (len >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        out->codePage = b[0] == 0xFF ? 1200 : 1201;
        out->bomBytes = 2;
        out->length = len & ~1u;
        return true;
    }
    if (len >= 2 && (b[0] == 0) != (b[1] == 0)) {
        out->codePage = b[1] == 0 ? 1200 : 1201;
        out->length = len & ~1u;
        return true;
    }
    // An 8-bit document: it ends at its first zero byte (a caller that named
    // a UTF-16 code page counted 16-bit units).
    out->length = static_cast<uint32_t>(strnlen(buf, len));
    const char *name = nullptr;
    size_t nameLen = 0;
    if (DeclaredEncoding(buf, buf + out->length, &name, &nameLen)) {
        const int32_t cp = CodePageOfEncodingName(name, nameLen);
        if (cp <= 0) return false;  // unknown, or UTF-16 declared for 8-bit bytes
        out->codePage = cp;
        return true;
    }
    out->codePage = 65001;
    for (int32_t cp : kHintPages)
        if (cp == hintCodePage) out->codePage = cp;
    return true;
}

namespace {

// UTF-8 bytes of a code point (at most 0x10FFFF).
inline uint32_t Utf8Length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes the UTF-8 form of cp (of length n) to out.
inline void PutUtf8(uint32_t cp, uint32_t n, char *out) {
    switch (n) {
    case 1: out[0] = static_cast<char>(cp); return;
    case 2:
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return;
    case 3:
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return;
    default:
        out[0] = static_cast<char>(0xF0 | (cp >> 18));
        out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes of the character that starts with the non-ASCII byte p[0] (left
// bytes remain), as iconv reads the code page: GB 18030 four-byte forms by
// their second byte, the lead bytes of each double-byte page, single bytes
// otherwise. A byte iconv refuses may get any length: the conversion fails
// on it either way.
inline uint32_t CharBytes(int32_t codePage, const unsigned char *p, uint32_t left) {
    const uint32_t b0 = p[0];
    switch (codePage) {
    case 936:
        if (b0 < 0x81 || b0 > 0xFE) return 1;
        return left > 1 && p[1] >= '0' && p[1] <= '9' ? 4 : 2;
    case 950:
    case 949: return b0 >= 0x81 && b0 <= 0xFE ? 2 : 1;
    case 932: return (b0 >= 0x81 && b0 <= 0x9F) || (b0 >= 0xE0 && b0 <= 0xFC) ? 2 : 1;
    default: return 1;
    }
}

// The first offset from p on (below stop) of a byte that is not ASCII, or
// stop; eight bytes at a time while they are all ASCII.
inline uint32_t SkipAscii(const unsigned char *b, uint32_t p, uint32_t stop) {
    while (stop - p >= 8) {
        uint64_t w;
        memcpy(&w, b + p, 8);
        const uint64_t high = w & 0x8080808080808080ull;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        if (high) return p + static_cast<uint32_t>(__builtin_ctzll(high) / 8);
#else
        if (high) break;
#endif
        p += 8;
    }
    while (p < stop && b[p] < 0x80) ++p;
    return p;
}

// Key of a one- or two-byte character in the table of characters converted
// before (0: not kept, as four-byte characters are not).
constexpr uint32_t kKnownKeys = 1u << 16;
// Documents shorter than this (from the stretch on) keep no table.
constexpr uint32_t kKnownFrom = 16u << 10;
inline uint32_t KnownKey(const unsigned char *p, uint32_t n) {
    return n == 1 ? p[0] : n == 2 ? (static_cast<uint32_t>(p[0]) << 8) | p[1] : 0;
}

// Four consecutive offsets, for the map of an ASCII run.
using Offsets4 = uint32_t __attribute__((vector_size(16)));
constexpr Offsets4 kSteps = {0, 1, 2, 3};

// Non-ASCII bytes converted by one iconv call, and raw bytes per stretch
// (both small enough to stay in cache).
constexpr uint32_t kBulkBytes = 16u << 10;
constexpr uint32_t kStretchBytes = 64u << 10;

}  // namespace

void ParserInput::Put(uint32_t cp, uint32_t rawOffset) {
    const uint32_t n = Utf8Length(cp);
    char u[4];
    PutUtf8(cp, n, u);
    own_.append(u, n);
    for (uint32_t i = 0; i < n; ++i) map_.push_back(rawOffset);
}

int32_t ParserInput::ConvertOneByOne(iconv_t cd, const char *raw, uint32_t *pos, uint32_t limit, uint32_t end) {
    for (uint32_t at = *pos; at < limit;) {
        if (static_cast<unsigned char>(raw[at]) < 0x80) {
            uint32_t runEnd = at + 1;
            while (runEnd < end && static_cast<unsigned char>(raw[runEnd]) < 0x80) ++runEnd;
            own_.append(raw + at, runEnd - at);
            for (; at < runEnd; ++at) map_.push_back(at);
            *pos = at;
            continue;
        }
        // Exactly one character: the output holds one UTF-32 unit.
        char *in = const_cast<char *>(raw + at);
        size_t inLeft = end - at;
        unsigned char u32[4];
        char *outp = reinterpret_cast<char *>(u32);
        size_t outLeft = sizeof u32;
        const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
        if (outLeft != 0 || (r == static_cast<size_t>(-1) && errno != E2BIG)) return ERR_MARKUP;
        const uint32_t cp = u32[0] | (u32[1] << 8) | (u32[2] << 16) | (static_cast<uint32_t>(u32[3]) << 24);
        if (cp > 0x10FFFF || cp == 0) return ERR_MARKUP;
        Put(cp, at);
        at = static_cast<uint32_t>(in - raw);
        *pos = at;
    }
    return ERR_NONE;
}

bool ParserInput::ConvertStretch(iconv_t cd, int32_t codePage, const char *raw, uint32_t at, uint32_t end,
                                 uint32_t *next) {
    const auto *b = reinterpret_cast<const unsigned char *>(raw);
    // The non-ASCII characters of the stretch: their raw offsets and code
    // points. One- and two-byte characters converted before are known; the
    // bytes of the others are gathered for one iconv call.
    const uint32_t stop = end - at > kStretchBytes ? at + kStretchBytes : end;
    // A short document needs short buffers: its last character may reach
    // three bytes past the stretch.
    const uint32_t room = stop - at + 3 < kBulkBytes ? stop - at + 3 : kBulkBytes;
    scratch_.resize(room + 4);
    starts_.resize(room);
    lengths_.resize(room);
    units_.resize(room);
    pending_.resize(room);
    const bool keep = end - at >= kKnownFrom;
    if (keep && known_.empty()) known_.assign(kKnownKeys, 0);
    char *gather = &scratch_[0];
    const char *gatherEnd = gather + room;
    uint32_t p = at, chars = 0, waiting = 0;
    size_t nonAscii = 0;
    while (p < stop && gather < gatherEnd && chars < room) {
        p = SkipAscii(b, p, stop);
        if (p >= stop) break;
        const uint32_t n = CharBytes(codePage, b + p, end - p);
        if (n > end - p) break;  // cut off by the end: read one by one
        starts_[chars] = p;
        lengths_[chars] = static_cast<uint8_t>(n);
        nonAscii += n;
        const uint32_t key = keep ? KnownKey(b + p, n) : 0;
        if (key != 0 && known_[key] != 0) {
            units_[chars++] = known_[key];
            p += n;
            continue;
        }
        pending_[waiting++] = chars++;
        if (end - p >= 4)
            memcpy(gather, raw + p, 4);  // the gather buffer has room for it
        else
            for (uint32_t k = 0; k < n; ++k) gather[k] = raw[p + k];
        gather += n;
        p += n;
    }
    *next = p;
    if (waiting > 0) {
        converted_.resize(waiting);
        char *in = &scratch_[0];
        size_t inLeft = static_cast<size_t>(gather - &scratch_[0]);
        char *out = reinterpret_cast<char *>(converted_.data());
        size_t outLeft = waiting * sizeof(uint32_t);
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        if (r == static_cast<size_t>(-1) || inLeft != 0 || outLeft != 0) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            return false;
        }
        // One valid code point per character; only then are they known.
        for (uint32_t &u : converted_) {
            const auto *q = reinterpret_cast<const unsigned char *>(&u);
            u = q[0] | (q[1] << 8) | (q[2] << 16) | (static_cast<uint32_t>(q[3]) << 24);
            if (u > 0x10FFFF || u == 0) return false;
        }
        for (uint32_t w = 0; w < waiting; ++w) {
            const uint32_t c = pending_[w];
            units_[c] = converted_[w];
            const uint32_t key = keep ? KnownKey(b + starts_[c], lengths_[c]) : 0;
            if (key != 0) known_[key] = converted_[w];
        }
    }
    size_t utf8 = (p - at) - nonAscii;
    for (uint32_t c = 0; c < chars; ++c) utf8 += Utf8Length(units_[c]);
    const size_t base = own_.size();
    own_.resize(base + utf8);
    map_.resize(base + utf8 + 3);  // a character's offsets are written four at a time
    char *o = &own_[base];
    uint32_t *m = map_.data() + base;
    uint32_t q = at;
    // ASCII runs copied, each character put with its raw offset.
    auto copyAscii = [&](uint32_t upTo) {
        const uint32_t len = upTo - q;
        if (len == 0) return;  // characters side by side
        memcpy(o, raw + q, len);
        uint32_t k = 0;
        Offsets4 four = q + kSteps;
        for (; k + 4 <= len; k += 4, four += 4) memcpy(m + k, &four, sizeof four);
        for (; k < len; ++k) m[k] = q + k;
        o += len;
        m += len;
    };
    for (uint32_t c = 0; c < chars; ++c) {
        const uint32_t start = starts_[c];
        copyAscii(start);
        const uint32_t cp = units_[c];
        const uint32_t n = Utf8Length(cp);
        PutUtf8(cp, n, o);
        m[0] = m[1] = m[2] = m[3] = start;
        o += n;
        m += n;
        q = start + lengths_[c];
    }
    copyAscii(p);
    map_.resize(base + utf8);
    return true;
}

int32_t ParserInput::LoadWithIconv(const char *raw, uint32_t begin, uint32_t end, int32_t codePage,
                                   const char *iconvName) {
    IconvHandle conv(iconvName);
    if (!conv.ok()) return ERR_MARKUP;
    // Stretches in bulk: the characters' raw lengths come from their bytes,
    // and the conversion must give one valid code point for each of them.
    // A stretch that does not convert so is read again one character at a
    // time, which decides exactly as a reading of the whole document one
    // character at a time.
    for (uint32_t at = begin; at < end;) {
        uint32_t next = at;
        if (ConvertStretch(conv.cd, codePage, raw, at, end, &next) && next > at) {
            at = next;
            continue;
        }
        const uint32_t limit = next > at ? next : at + 1;
        const int32_t rc = ConvertOneByOne(conv.cd, raw, &at, limit, end);
        if (rc != ERR_NONE) return rc;
    }
    return ERR_NONE;
}

int32_t ParserInput::Load(const char *raw, const DocumentEncoding &enc) {
    own_.clear();
    map_.clear();
    rawEnd_ = enc.length;
    unitBytes_ = 1;
    expatEncoding_ = "UTF-8";
    if (enc.codePage == 65001 || enc.codePage == 1200 || enc.codePage == 1201) {
        // Read in place; a byte-order mark is expat's to read.
        data_ = raw;
        size_ = enc.length;
        if (enc.codePage != 65001) {
            unitBytes_ = 2;
            bigEndian_ = enc.codePage == 1201;
            expatEncoding_ = bigEndian_ ? "UTF-16BE" : "UTF-16LE";
        }
        return ERR_NONE;
    }
    int32_t rc = ERR_MARKUP;
    try {
        own_.reserve(enc.length + enc.length / 2);
        map_.reserve(enc.length + enc.length / 2 + 1);
        for (const IconvName &n : kIconvNames)
            if (n.codePage == enc.codePage) rc = LoadWithIconv(raw, enc.bomBytes, enc.length, n.codePage, n.name);
        if (own_.size() > UINT32_MAX - 1) rc = ERR_MEMORY;
        map_.push_back(enc.length);
    } catch (const std::bad_alloc &) {
        rc = ERR_MEMORY;
    }
    if (rc != ERR_NONE) {
        own_.clear();
        map_.clear();
        return rc;
    }
    data_ = own_.data();
    size_ = static_cast<uint32_t>(own_.size());
    return ERR_NONE;
}

}  // namespace vela
