// Whole-text conversion with iconv, for tests and benchmarks that need a
// text in another encoding: false when there is no converter or the text
// does not convert completely.
#pragma once

#include <iconv.h>

#include <string>
#include <utility>

namespace vela_test {

inline bool ConvertWithIconv(const std::string &text, const char *from, const char *to, std::string *out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four bytes out for every byte in covers UTF-8 to UTF-32, the widest.
    std::string converted(text.size() * 4 + 16, '\0');
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char *o = converted.data();
    size_t outLeft = converted.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return false;
    converted.resize(converted.size() - outLeft);
    *out = std::move(converted);
    return true;
}

}  // namespace vela_test
