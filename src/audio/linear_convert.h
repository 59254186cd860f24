// Linear PCM conversion of a 16000 Hz 16-bit block to 8000, 11025 or 16000 Hz
// in 8 (unsigned) or 16 bits, in place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

// Converts the n samples at block and returns the output length in bytes.
// Other rates or bit sizes leave the block unchanged and return 2 n.
uint32_t ConvertLinear(uint8_t *block, size_t n, int targetRate, int targetBits);

}  // namespace vela
