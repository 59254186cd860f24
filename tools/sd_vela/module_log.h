// The module's own log: standard error, which Speech Dispatcher keeps in the
// module's log file, gated by the level LOGLEVEL sets (0 nothing .. 5
// everything); DEBUG ON adds a file the server names, written at every level.
#pragma once

#include <string>

namespace sd_vela {

enum LogLevel { kLogError = 2, kLogInfo = 3, kLogDetail = 4, kLogData = 5 };

void SetLogLevel(int level);
// False when the file cannot be opened for appending.
bool StartDebugFile(const std::string &path);
void StopDebugFile();
void Log(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sd_vela
