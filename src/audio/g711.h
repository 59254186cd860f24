// ITU-T G.711 A-law and mu-law: the sample encoders and the block
// conversion from 16000 Hz 16-bit samples to 8000 Hz codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

uint8_t AlawEncode(int16_t sample);
uint8_t UlawEncode(int16_t sample);

enum class G711Law { Alaw, Ulaw };

// Filters and halves the rate of the n samples at block, writing one code
// byte per output sample in place; returns n / 2.
uint32_t ConvertG711(uint8_t *block, size_t n, G711Law law);

}  // namespace vela
