// Messages of the platform layer (ALSA's own error lines among them). The
// layer sits below the log writer, so a layer above hands it a sink; until
// one is set the messages are dropped.
#pragma once

#include <cstdint>

namespace vela {

// level: the library's log levels (1 error, 2 facts, 3 detail).
using PlatformLogSink = void (*)(int32_t level, const char *text);
void SetPlatformLogSink(PlatformLogSink sink);
void PlatformLog(int32_t level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vela
