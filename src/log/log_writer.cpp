// Log writer: line prefix, labels, per-line open/append/close, size rotation.
#include "log/log_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/file.h"
#include "log/log_file.h"

namespace vela {
namespace {

std::atomic<LogWriter *> g_defaultLog{nullptr};

int ThreadId() { return static_cast<int>(syscall(SYS_gettid)); }

}  // namespace

const char *LogLevelLabel(int32_t level) {
    switch (level) {
    case LOGW_DEBUG: return "DEBUG:";
    case LOGW_DETAIL: return "DETAIL:";
    case LOGW_INFO: return "INFO:";
    case LOGW_NOTICE: return "NOTICE:";
    case LOGW_ERROR: return "ERROR:";
    default: return "UNKNOWN LEVEL:";
    }
}

int LogInit(LogWriter *w) {
    if (!w) return -1;
    w->szFileName[0] = '\0';
    w->nFileCount = 0;
    w->nRotateIndex = 0;
    w->nSizeLimit = 0;
    w->nCreateMode = 0666;
    w->bToStderr = false;
    w->bOpenFailureSaid = false;
    w->lock.emplace();
    w->bInitialised = 1;
    w->nThreshold = LOGW_ERROR;
    return 0;
}

int LogEnd(LogWriter *w) {
    if (!w || w->bInitialised != 1 || !w->lock) return -1;
    w->bInitialised = 0;
    w->lock.reset();
    return 0;
}

int LogSetFileName(LogWriter *w, const char *name) {
    if (!w || !w->lock || !name) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    size_t len = strnlen(name, sizeof w->szFileName);
    if (len >= sizeof w->szFileName) return -1;
    memcpy(w->szFileName, name, len + 1);
    w->bToStderr = false;
    w->bOpenFailureSaid = false;
    return 0;
}

int LogSetToStderr(LogWriter *w) {
    if (!w || !w->lock) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    w->szFileName[0] = '\0';
    w->bToStderr = true;
    w->bOpenFailureSaid = false;
    return 0;
}

int LogSetCreateMode(LogWriter *w, uint32_t mode) {
    if (!w || !w->lock || mode > 07777) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    w->nCreateMode = mode;
    return 0;
}

int LogSetFileCount(LogWriter *w, int32_t count) {
    if (!w || !w->lock) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    if (count < 0) return -1;
    w->nFileCount = count;
    return 0;
}

int LogSetFileSize(LogWriter *w, int32_t bytes) {
    if (!w || !w->lock) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    if (bytes < 0) return -1;
    w->nSizeLimit = bytes;
    return 0;
}

int LogSetLevel(LogWriter *w, int32_t level) {
    if (!w || !w->lock) return -1;
    std::lock_guard<std::mutex> g(*w->lock);
    if (level < -1 || level > 5) return -1;
    w->nThreshold.store(level);
    return 0;
}

void LogWrite(LogWriter *w, int32_t level, const char *fmt, va_list ap) {
    if (!w || w->nThreshold.load() > level) return;
    if (w->bInitialised.load() != 1 || !w->lock) return;
    std::lock_guard<std::mutex> g(*w->lock);

    // A character device (/dev/null, /dev/full) is a valid log; a FIFO or
    // other special file is refused rather than waited for. The failure is
    // said once; the lines go on to standard error.
    FilePtr file;
    if (!w->bToStderr) {
        file = OpenLogFile(w->szFileName, static_cast<mode_t>(w->nCreateMode));
        if (!file && !w->bOpenFailureSaid) {
            fprintf(stderr, "open file error, <%s>, %s\n", w->szFileName, strerror(errno));
            w->bOpenFailureSaid = true;
        }
    }
    FILE *out = file ? file.get() : stderr;
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    char date[100];
    char clock[100];
    snprintf(date, sizeof date, "%04d-%02d-%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    snprintf(clock, sizeof clock, "%02d:%02d:%02d", tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
    fprintf(out, "{%s %s|%d|%02d}", date, clock, static_cast<int>(getpid()), ThreadId());
    fputs(LogLevelLabel(level), out);
    vfprintf(out, fmt, ap);

    // The size the system reports for the open stream: the line just written
    // is normally still buffered and not yet counted.
    // A line that went to standard error leaves the log file as it was, so
    // there is nothing to rotate (standard error's own size must not make
    // the writer delete or rename log copies). Nor does a character device
    // such as /dev/null: only a regular file is ever rotated.
    long size = -1;
    struct stat st;
    if (file && fstat(fileno(out), &st) == 0 && S_ISREG(st.st_mode)) size = static_cast<long>(st.st_size);
    file.reset();

    if (w->nSizeLimit != 0 && size >= 0 && size >= w->nSizeLimit) {
        if (w->nFileCount == 0) {
            remove(w->szFileName);
        } else {
            char copy[300];
            snprintf(copy, sizeof copy, "%s%d", w->szFileName, w->nRotateIndex);
            // rename() replaces an existing copy on POSIX; the copy left from
            // an earlier cycle must make the rotation fail as it always has,
            // so test for it first.
            struct stat cst;
            bool exists = stat(copy, &cst) == 0;
            if (exists || rename(w->szFileName, copy) != 0) remove(copy);
            w->nRotateIndex += 1;
            if (w->nRotateIndex >= w->nFileCount) w->nRotateIndex = 0;
        }
    }
}

void LogPrintf(LogWriter *w, int32_t level, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    LogWrite(w, level, fmt, ap);
    va_end(ap);
}

int SetDefaultLog(LogWriter *w) {
    if (!w) return -1;
    g_defaultLog.store(w);
    return 0;
}

LogWriter *DefaultLog() { return g_defaultLog.load(); }

namespace {
void ModuleLog(int32_t level, bool fallbackToStdout, const char *fmt, va_list ap) {
    LogWriter *w = g_defaultLog.load();
    if (w) {
        LogWrite(w, level, fmt, ap);
    } else if (fallbackToStdout) {
        vprintf(fmt, ap);
    }
}
}  // namespace

void LogError(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ModuleLog(LOGW_ERROR, true, fmt, ap);
    va_end(ap);
}

void LogNotice(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ModuleLog(LOGW_NOTICE, true, fmt, ap);
    va_end(ap);
}

void LogInfo(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ModuleLog(LOGW_INFO, false, fmt, ap);
    va_end(ap);
}

void LogDebug(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    ModuleLog(LOGW_DEBUG, false, fmt, ap);
    va_end(ap);
}

}  // namespace vela
