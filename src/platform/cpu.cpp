// The processor feature checks.
#include "platform/cpu.h"

#include <atomic>

namespace vela {
namespace {

std::atomic<bool> g_baselineOnly{false};

}  // namespace

bool HaveAvx() {
#if defined(__x86_64__)
    // The processor's answer is cached on the first call, but the flag is read on every call, so
    // UseBaselineInstructionsOnly still takes effect after that. HaveAvx2 works the same way.
    static const bool have = __builtin_cpu_supports("avx");
    return have && !g_baselineOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

bool HaveAvx2() {
#if defined(__x86_64__)
    static const bool have = __builtin_cpu_supports("avx2");
    return have && !g_baselineOnly.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void UseBaselineInstructionsOnly(bool baselineOnly) { g_baselineOnly.store(baselineOnly, std::memory_order_relaxed); }

}  // namespace vela
