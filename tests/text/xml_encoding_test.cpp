// The transcoded parser input: the bulk conversion gives exactly what a
// conversion one character at a time gives (the same refusals, the same
// UTF-8 bytes, the same raw offset for every byte) over every pair of bytes
// after a lead byte and over random valid and invalid documents in each
// transcoded code page, stretch edges and cut-off characters included.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <vela/vela.h>

#include "markup_test_util.h"
#include "text/xml_encoding.h"

using namespace vela;
using namespace vela_test;

namespace {

constexpr int32_t kPages[] = {1252, 936, 950, 932, 949};

std::string FromUtf32(uint32_t v) {
    std::string s;
    if (v < 0x80) {
        s += static_cast<char>(v);
    } else if (v < 0x800) {
        s += static_cast<char>(0xC0 | (v >> 6));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        s += static_cast<char>(0xE0 | (v >> 12));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (v >> 18));
        s += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (v & 0x3F));
    }
    return s;
}

struct Converted {
    int32_t rc = ERR_NONE;
    std::string utf8;
    std::vector<uint32_t> map;  // raw offset of every UTF-8 byte, then of the end
};

// Reference: ASCII bytes copied, every other character through its own
// iconv call that reads on to the end of the document.
Converted OneByOne(const std::string &raw, int32_t cp) {
    Converted c;
    // One converter per code page for the whole test, reset for each
    // document and closed at exit.
    struct Converters {
        std::map<int32_t, iconv_t> byPage;
        ~Converters() {
            for (const auto &p : byPage)
                if (p.second && p.second != reinterpret_cast<iconv_t>(-1)) iconv_close(p.second);
        }
    };
    static Converters converters;
    iconv_t &cd = converters.byPage[cp];
    if (!cd) cd = iconv_open("UTF-32LE", IconvNameOf(cp));
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no iconv for " << cp;
        return c;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const auto end = static_cast<uint32_t>(raw.size());
    for (uint32_t at = 0; at < end && c.rc == ERR_NONE;) {
        if (static_cast<unsigned char>(raw[at]) < 0x80) {
            c.utf8 += raw[at];
            c.map.push_back(at++);
            continue;
        }
        char *in = const_cast<char *>(raw.data() + at);
        size_t inLeft = end - at;
        unsigned char u[4];
        char *out = reinterpret_cast<char *>(u);
        size_t outLeft = sizeof u;
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        const uint32_t v = u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
        if (outLeft != 0 || (r == static_cast<size_t>(-1) && errno != E2BIG) || v == 0 || v > 0x10FFFF) {
            c.rc = ERR_MARKUP;
            break;
        }
        const std::string one = FromUtf32(v);
        for (char b : one) {
            c.utf8 += b;
            c.map.push_back(at);
        }
        at = static_cast<uint32_t>(in - raw.data());
    }
    c.map.push_back(end);
    if (c.rc != ERR_NONE) c = Converted{ERR_MARKUP, {}, {}};
    return c;
}

Converted Bulk(const std::string &raw, int32_t cp) {
    DocumentEncoding enc;
    enc.codePage = cp;
    enc.length = static_cast<uint32_t>(raw.size());
    ParserInput input;
    Converted c;
    c.rc = input.Load(raw.data(), enc);
    if (c.rc != ERR_NONE) return c;
    c.utf8.assign(input.data(), input.size());
    for (uint32_t i = 0; i <= input.size(); ++i) c.map.push_back(input.RawOffset(i));
    return c;
}

void ExpectSame(const std::string &raw, int32_t cp) {
    const Converted want = OneByOne(raw, cp), got = Bulk(raw, cp);
    ASSERT_EQ(got.rc, want.rc) << "code page " << cp << ", " << raw.size() << " bytes";
    ASSERT_EQ(got.utf8, want.utf8) << "code page " << cp;
    ASSERT_EQ(got.map, want.map) << "code page " << cp;
}

// Characters of the code page: random code points that convert into it.
std::vector<std::string> SampleCharacters(int32_t cp, std::mt19937 &rng) {
    std::vector<std::string> chars;
    std::uniform_int_distribution<uint32_t> bmp(0x80, 0xFFFF), astral(0x10000, 0x2FFFF);
    for (int i = 0; chars.size() < 400 && i < 200000; ++i) {
        const uint32_t v = i % 16 == 0 ? astral(rng) : bmp(rng);
        if (v >= 0xD800 && v <= 0xDFFF) continue;
        iconv_t cd = iconv_open(IconvNameOf(cp), "UTF-8");
        std::string utf8 = FromUtf32(v), out(8, '\0');
        char *in = &utf8[0], *o = &out[0];
        size_t inLeft = utf8.size(), outLeft = out.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        iconv_close(cd);
        if (r == 0 && inLeft == 0) chars.push_back(out.substr(0, out.size() - outLeft));
    }
    return chars;
}

}  // namespace

TEST(XmlEncoding, BulkConversionMatchesOneByOneOverEveryBytePair) {
    for (int32_t cp : kPages) {
        for (uint32_t b0 = 0x80; b0 <= 0xFF; ++b0) {
            for (uint32_t b1 = 0; b1 <= 0xFF; ++b1) {
                std::string raw = "x";
                raw += static_cast<char>(b0);
                raw += static_cast<char>(b1);
                raw += "\x81\x30yz";
                ExpectSame(raw, cp);
                ExpectSame(raw.substr(0, 3), cp);  // the pair at the very end
                if (HasFatalFailure()) return;
            }
        }
    }
}

TEST(XmlEncoding, BulkConversionMatchesOneByOneOverRandomDocuments) {
    std::mt19937 rng(20261224);
    for (int32_t cp : kPages) {
        const std::vector<std::string> chars = SampleCharacters(cp, rng);
        ASSERT_GT(chars.size(), 100u) << cp;
        std::uniform_int_distribution<size_t> pick(0, chars.size() - 1);
        std::uniform_int_distribution<int> byte(1, 255), percent(0, 99);
        for (int doc = 0; doc < 200; ++doc) {
            // Short documents; a few long ones over several stretches (one
            // mostly ASCII, past the raw length of a stretch).
            const size_t target = doc == 0 ? 20000 + rng() % 20000 : doc == 1 ? 70000 : rng() % 200;
            const int asciiShare = doc == 1 ? 97 : percent(rng), invalidShare = doc % 2 ? 0 : 1 + percent(rng) % 5;
            std::string raw;
            while (raw.size() < target) {
                const int roll = percent(rng);
                if (roll < asciiShare)
                    raw += static_cast<char>(1 + rng() % 127);
                else if (roll < asciiShare + invalidShare && target < 1000)
                    raw += static_cast<char>(byte(rng));
                else
                    raw += chars[pick(rng)];
            }
            if (doc % 7 == 3) raw += chars[pick(rng)].substr(0, 1);  // a character cut off at the end
            ExpectSame(raw, cp);
            if (HasFatalFailure()) return;
        }
    }
}
