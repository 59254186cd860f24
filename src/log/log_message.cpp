// LogMessage: the library's level-gated log call over its single writer.
#include "log/log_message.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace vela {
namespace {
std::atomic<int32_t> g_nLogLevel{0};
std::atomic<bool> g_bLogNamed{false};
}  // namespace

int32_t MapLogLevel(int32_t level) {
    switch (level) {
    case 0: return 5;
    case 1: return LOGW_ERROR;
    case 2: return LOGW_INFO;
    case 3: return LOGW_DETAIL;
    default: return LOGW_DEBUG;
    }
}

LogWriter &LibraryLog() {
    // Never destroyed: a thread may still log while the process runs its
    // exit handlers, and the writer's lock must outlive it.
    static LogWriter *writer = new LogWriter;
    return *writer;
}

void SetConfiguredLog(const char *fileName, int32_t level) {
    g_nLogLevel.store(level);
    g_bLogNamed.store(fileName != nullptr && fileName[0] != '\0');
}

int32_t ConfiguredLogLevel() { return g_nLogLevel.load(); }

bool LogEnabled(int32_t level) { return g_nLogLevel.load() >= level && g_bLogNamed.load(); }

void LogMessage(int32_t level, const char *fmt, ...) {
    if (!LogEnabled(level)) return;
    va_list ap;
    va_start(ap, fmt);
    LogWrite(&LibraryLog(), MapLogLevel(level), fmt, ap);
    va_end(ap);
}

}  // namespace vela
