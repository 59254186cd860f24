// The format table, one row per format number, and the check that ties it
// to the public VELA_FORMAT_TABLE row by row.
#include "audio/audio_format.h"

#include "audio/dialogic_adpcm.h"
#include "audio/g711.h"
#include "audio/linear_convert.h"

namespace vela {
namespace {

uint32_t Vox6k(uint8_t *b, size_t n, size_t cap) { return ConvertVox(b, n, 6000, cap); }
uint32_t Vox8k(uint8_t *b, size_t n, size_t cap) { return ConvertVox(b, n, 8000, cap); }
uint32_t Alaw(uint8_t *b, size_t n, size_t) { return ConvertG711(b, n, G711Law::Alaw); }
uint32_t Ulaw(uint8_t *b, size_t n, size_t) { return ConvertG711(b, n, G711Law::Ulaw); }
template <int kRate, int kBits>
uint32_t Linear(uint8_t *b, size_t n, size_t) {
    return ConvertLinear(b, n, kRate, kBits);
}

constexpr Coding kLin = Coding::Linear, kG711 = Coding::G711, kAdpcm = Coding::Adpcm;

// number, bits, rate, coding, tag, header, room, offsets kept, converter
constexpr AudioFormat kFormats[] = {
    {FORMAT_DEFAULT, 16, 16000, kLin, 1, 44, 2, true, nullptr},
    {FORMAT_VOX_6K, 4, 6000, kAdpcm, 0, 0, 128, false, Vox6k},
    {FORMAT_VOX_8K, 4, 8000, kAdpcm, 0, 0, 128, false, Vox8k},
    {FORMAT_ALAW_8K, 8, 8000, kG711, 6, 46, 2, false, Alaw},
    {FORMAT_ULAW_8K, 8, 8000, kG711, 7, 46, 2, false, Ulaw},
    {FORMAT_PCM8_8K, 8, 8000, kLin, 1, 44, 2, false, Linear<8000, 8>},
    {FORMAT_PCM16_8K, 16, 8000, kLin, 1, 44, 2, false, Linear<8000, 16>},
    {FORMAT_PCM8_16K, 8, 16000, kLin, 1, 44, 2, false, Linear<16000, 8>},
    {FORMAT_PCM16_16K, 16, 16000, kLin, 1, 44, 2, true, Linear<16000, 16>},
    {FORMAT_PCM8_11K, 8, 11025, kLin, 1, 44, 2, false, Linear<11025, 8>},
    {FORMAT_PCM16_11K, 16, 11025, kLin, 1, 44, 2, false, Linear<11025, 16>},
};

// Each row of the public table names a row here with the same facts.
#define VELA_X_COUNT(n, name, b, r, c, t, h, text) +1
static_assert(sizeof kFormats / sizeof kFormats[0] == FORMAT_COUNT && 0 VELA_FORMAT_TABLE(VELA_X_COUNT) == FORMAT_COUNT,
              "one row per format in both tables");
#undef VELA_X_COUNT
#define VELA_X_CHECK(n, name, b, r, c, t, h, text)                                                                     \
    static_assert(kFormats[n].number == (n) && kFormats[n].bits == (b) && kFormats[n].rate == (r) &&                   \
                      kFormats[n].coding == Coding::c && kFormats[n].waveTag == (t) && kFormats[n].headerBytes == (h), \
                  #n " differs from its row in VELA_FORMAT_TABLE");
VELA_FORMAT_TABLE(VELA_X_CHECK)
#undef VELA_X_CHECK

}  // namespace

const AudioFormat &AudioFormatOf(int32_t nFormat) { return kFormats[nFormat]; }

}  // namespace vela
