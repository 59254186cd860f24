// The log writer: one record per log file that appends one prefixed line per
// call (opening and closing the file each time, see OpenLogFile) and rotates
// the file by size. A writer may instead write to standard error; a file
// that cannot be opened sends its lines there too, and says so once. Also
// the process-wide default writer behind the module log calls.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <optional>

#include <vela/vela.h>

namespace vela {

// Writer levels; the label written for each is in LogLevelLabel().
enum LogWriterLevel : int32_t {
    LOGW_DEBUG = 0,
    LOGW_DETAIL = 1,
    LOGW_INFO = 2,
    LOGW_NOTICE = 3,
    LOGW_ERROR = 4,
};

// The file name, copy count, rotation index and size limit are read and
// written under lock; the threshold and the initialised flag are atomic, so
// that a dropped line costs no lock.
struct LogWriter {
    char szFileName[VELA_PATH_LEN] = {};  // NUL-terminated, at most 259 characters
    int32_t nFileCount = 0;               // numbered copies rotation cycles through; 0 = delete when full
    int32_t nRotateIndex = 0;             // number the next rotated copy receives
    int32_t nSizeLimit = 0;               // bytes; 0 = never rotate
    uint32_t nCreateMode = 0666;          // mode a new log file is created with (before the umask)
    bool bToStderr = false;               // lines go to standard error, no file
    bool bOpenFailureSaid = false;        // the file's open failure was reported
    std::optional<std::mutex> lock;       // created by LogInit
    std::atomic<int32_t> bInitialised{0};
    std::atomic<int32_t> nThreshold{0};  // lines below this level are dropped
};

const char *LogLevelLabel(int32_t level);

// All return 0 on success, -1 on failure (a failed setter changes nothing).
int LogInit(LogWriter *w);
int LogEnd(LogWriter *w);
// A new name (or standard error) also forgets an open failure already said.
int LogSetFileName(LogWriter *w, const char *name);
int LogSetToStderr(LogWriter *w);
// The mode new log files are created with; 0600 for a private log.
int LogSetCreateMode(LogWriter *w, uint32_t mode);
int LogSetFileCount(LogWriter *w, int32_t count);
int LogSetFileSize(LogWriter *w, int32_t bytes);
int LogSetLevel(LogWriter *w, int32_t level);
void LogWrite(LogWriter *w, int32_t level, const char *fmt, va_list ap);
void LogPrintf(LogWriter *w, int32_t level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));

// Process-wide default writer used by LogError/LogNotice/LogInfo/LogDebug.
int SetDefaultLog(LogWriter *w);
LogWriter *DefaultLog();

// Module log calls. Without a default writer LogError and LogNotice print to
// standard output; LogInfo and LogDebug are dropped.
void LogError(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void LogNotice(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void LogInfo(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void LogDebug(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vela
