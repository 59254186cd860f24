// Loads and stores of 16-bit samples and bytes in a caller's block. The block
// may begin at any byte address (a caller's reserve can be odd), so samples
// are moved with memcpy, which compiles to plain loads and stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vela {

inline int16_t LoadSample(const uint8_t *block, size_t i)
{
    int16_t v;
    std::memcpy(&v, block + 2 * i, sizeof v);
    return v;
}

inline void StoreSample(uint8_t *block, size_t i, int16_t v)
{
    std::memcpy(block + 2 * i, &v, sizeof v);
}

// 8-bit unsigned linear value of a 16-bit sample: the high byte, truncated
// toward zero, offset by 128 (so -1 gives 128, -256 gives 127).
inline uint8_t Pcm8FromSample(int16_t v)
{
    return static_cast<uint8_t>(v / 256 + 128);
}

}  // namespace vela
