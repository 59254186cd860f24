// Bounded copies of text into fixed fields.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace vela {

// Copies src into dst, a field of cap bytes, cut to cap - 1 bytes and
// terminated (nothing for cap 0).
inline void CopyBounded(char *dst, size_t cap, const char *src) {
    if (cap == 0) return;
    const size_t n = strnlen(src, cap - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}
inline void CopyBounded(char *dst, size_t cap, const std::string &src) { CopyBounded(dst, cap, src.c_str()); }

template <size_t N>
void CopyBounded(char (&dst)[N], const char *src) {
    CopyBounded(dst, N, src);
}
template <size_t N>
void CopyBounded(char (&dst)[N], const std::string &src) {
    CopyBounded(dst, N, src.c_str());
}

}  // namespace vela
