// Decoding with iconv into UTF-32: an output room of one character makes
// iconv stop after each character, which gives the byte length of every
// character in any code page without a table of our own.
#include "text_decoder.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>

namespace vela_engine_common {
namespace {

struct CodePageName {
    uint32_t codePage;
    const char *iconvName;
};
// GB18030 is the superset of GBK that Windows code page 936 reads.
constexpr CodePageName kCodePages[] = {
    {936, "GB18030"}, {950, "CP950"},     {932, "CP932"},     {949, "CP949"},
    {1252, "CP1252"}, {1200, "UTF-16LE"}, {1201, "UTF-16BE"}, {65001, "UTF-8"},
};

const char *IconvName(uint32_t codePage) {
    for (const CodePageName &c : kCodePages)
        if (c.codePage == codePage) return c.iconvName;
    return "GB18030";
}

}  // namespace

void AppendUtf8(std::string &out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

Decoder::Decoder(const char *base, uint32_t begin, uint32_t len, uint32_t codePage)
    : base_(base),
      pos_(begin),
      end_(begin + len),
      wide_(codePage == 1200 || codePage == 1201),
      cd_(iconv_open("UTF-32LE", IconvName(codePage))) {}

Decoder::~Decoder() {
    if (cd_ != reinterpret_cast<void *>(-1)) iconv_close(static_cast<iconv_t>(cd_));
}

bool Decoder::Next(DecodedChar *out) {
    while (pos_ < end_) {
        // Plain ASCII needs no iconv call (every supported code page but
        // UTF-16 keeps it as is).
        const unsigned char b = static_cast<unsigned char>(base_[pos_]);
        if (!wide_ && b < 0x80) {
            *out = {b, pos_++};
            return true;
        }
        char32_t code = 0xFFFD;
        uint32_t used = wide_ ? 2 : 1;
        if (cd_ != reinterpret_cast<void *>(-1)) {
            iconv_t cd = static_cast<iconv_t>(cd_);
            char *in = const_cast<char *>(base_ + pos_);
            // No character of these code pages is longer than four bytes;
            // a longer input would make iconv convert ahead and back up.
            size_t inLeft = std::min<size_t>(end_ - pos_, 4);
            char32_t one = 0;
            char *outp = reinterpret_cast<char *>(&one);
            size_t outLeft = sizeof one;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const size_t r = iconv(cd, &in, &inLeft, &outp, &outLeft);
            const uint32_t consumed = static_cast<uint32_t>(in - (base_ + pos_));
            if (outLeft == 0 && consumed > 0) {
                code = one;
                used = consumed;
            } else if (r == static_cast<size_t>(-1) && errno == E2BIG && consumed > 0) {
                // A shift sequence consumed without output.
                pos_ += consumed;
                continue;
            }
        }
        if (pos_ + used > end_) used = end_ - pos_;
        const uint32_t at = pos_;
        pos_ += used;
        // A byte-order mark is not text.
        if (code == 0xFEFF) continue;
        *out = {code, at};
        return true;
    }
    return false;
}

std::vector<DecodedChar> DecodeText(const char *base, uint32_t begin, uint32_t len, uint32_t codePage) {
    std::vector<DecodedChar> out;
    Decoder d(base, begin, len, codePage);
    DecodedChar c;
    while (d.Next(&c)) out.push_back(c);
    return out;
}

}  // namespace vela_engine_common
