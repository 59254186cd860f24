// The "null" backend: audio is consumed at real-time pace and dropped; the
// position counts the bytes played. For hosts without a sound card.
#include "platform/wave_out_paced.h"

namespace vela {

std::unique_ptr<WaveOut> OpenNullWaveOut(const WaveFormat &format, WaveDoneProc done, void *context, std::string *) {
    return std::make_unique<PacedWaveOut>(format, done, context, nullptr);
}

}  // namespace vela
