// The library's level-gated log call. Library levels: 1 errors, 2 call trace
// and start-up facts, 3 detail. A message is written only when the configured
// LogLevel is at least its level and a log file name is configured.
#pragma once

#include <cstdint>

#include "log/log_writer.h"

namespace vela {

// The library's log levels.
constexpr int32_t kLogError = 1;   // errors
constexpr int32_t kLogTrace = 2;   // call trace and start-up facts
constexpr int32_t kLogDetail = 3;  // detail

// Library level -> writer level (0->5, 1->4, 2->2, 3->1, other->0); also turns
// the configured LogLevel into the writer's threshold.
int32_t MapLogLevel(int32_t level);

// The library's single writer (lives until the process ends).
LogWriter &LibraryLog();

// Configured log settings, read without a lock by LogMessage and the frame.
void SetConfiguredLog(const char *fileName, int32_t level);
int32_t ConfiguredLogLevel();
// True when a message of this library level would be written.
bool LogEnabled(int32_t level);

void LogMessage(int32_t level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vela
