// Features of the processor the library runs on.
#pragma once

namespace vela {

// True when the processor runs AVX (AVX2) instructions (asked once; false off
// x86-64, and while only the baseline instructions are allowed).
bool HaveAvx();
bool HaveAvx2();

// With true, HaveAvx and HaveAvx2 answer false until called with false, so
// the baseline code paths run as on a processor without AVX (tests compare
// the two paths; their results are the same bit for bit).
void UseBaselineInstructionsOnly(bool baselineOnly);

}  // namespace vela
