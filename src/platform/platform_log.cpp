// The platform layer's log sink.
#include "platform/platform_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace vela {
namespace {
// PlatformLog loads the sink once, so a concurrent change cannot null it between test and call;
// text beyond 1023 characters is cut.
std::atomic<PlatformLogSink> gSink{nullptr};
}

void SetPlatformLogSink(PlatformLogSink sink) { gSink.store(sink); }

void PlatformLog(int32_t level, const char *fmt, ...) {
    PlatformLogSink sink = gSink.load();
    if (!sink) return;
    char text[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    sink(level, text);
}

}  // namespace vela
