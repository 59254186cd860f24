// espeak-ng's 22050 Hz audio to the engine's 16000 Hz: a fixed 441:320
// polyphase filter, 32 taps per phase, in integers. Each clause is
// resampled on its own, as if silence stood before and after it, so the
// output is a function of the clause's samples alone: the same however its
// chunks arrive, on any CPU (integer arithmetic, no dither).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vela_espeak {

class Resampler {
public:
    static constexpr int kInRate = 22050;
    static constexpr int kOutRate = 16000;
    // Output samples of a clause of n input samples: ceil(n * 320 / 441).
    static uint64_t OutputCount(uint64_t n);

    // Appends the output that the input so far determines to out.
    void Push(const int16_t *in, size_t count, std::vector<int16_t> *out);
    // Ends the clause: appends the rest of its output and starts afresh.
    void Finish(std::vector<int16_t> *out);

    // For tests: the portable kernel instead of the CPU's fastest, which
    // must give the same samples.
    static void UsePortableKernel(bool on);

private:
    void Emit(uint64_t upTo, std::vector<int16_t> *out);

    std::vector<int16_t> in_;  // in_[0] holds clause sample base_ - 15 (zeros before the clause)
    uint64_t base_ = 0;
    uint64_t received_ = 0;  // input samples of the clause so far
    uint64_t produced_ = 0;  // output samples of the clause so far
};

}  // namespace vela_espeak
