// Features of the processor the library runs on.
#pragma once

namespace vela {

// True when the processor runs AVX (AVX2) instructions (asked once; false off
// x86-64).
bool HaveAvx();
bool HaveAvx2();

}  // namespace vela
