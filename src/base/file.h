// Whole-file reading.
#pragma once

#include <cstddef>

namespace vela {

// Whole file ("rb") plus one zero byte, malloc'ed; null on failure. The size
// is bounded (maxBytes) so that a huge file is refused rather than read.
char *ReadWholeFile(const char *fileName, size_t *size = nullptr, size_t maxBytes = 64u << 20);

}  // namespace vela
