// The processor feature checks.
#include "platform/cpu.h"

namespace vela {

// On x86-64 each answer sits in a function-local static: concurrent first callers wait for one
// initialisation, later calls just read it.
bool HaveAvx() {
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx");
    return have;
#else
    return false;
#endif
}

bool HaveAvx2() {
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
#else
    return false;
#endif
}

}  // namespace vela
