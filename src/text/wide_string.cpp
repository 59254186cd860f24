// 16-bit string helpers for UTF-16 text, the counterparts of strlen,
// strcpy, a bounded copy and strcat.
#include "text/text.h"

namespace vela {

size_t WideLength(const uint16_t *s) {
    size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

void WideCopy(uint16_t *dst, const uint16_t *src) {
    size_t i = 0;
    do {
        dst[i] = src[i];
    } while (src[i++] != 0);
}

void WideCopyN(uint16_t *dst, const uint16_t *src, size_t n) {
    for (size_t i = 0; i < n && src[i] != 0; ++i) dst[i] = src[i];
}

void WideAppend(uint16_t *dst, const uint16_t *src) { WideCopy(dst + WideLength(dst), src); }

}  // namespace vela
