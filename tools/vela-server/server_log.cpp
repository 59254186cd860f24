/*
 * Formats each log line in a fixed stack buffer and writes it to one process-wide descriptor,
 * standard error until OpenLog replaces it. Call OpenLog before lines are to reach the file.
 */
#include "server_log.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace vela_server {
namespace {

int g_logFd = STDERR_FILENO;

}  // namespace

bool OpenLog(const char *path) {
    if (!path || !*path) return true;
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) return false;
    g_logFd = fd;
    return true;
}

void LogLine(const char *format, ...) {
    char line[1024];
    timeval now;
    gettimeofday(&now, nullptr);
    tm local;
    localtime_r(&now.tv_sec, &local);
    int n = static_cast<int>(strftime(line, sizeof line, "%Y-%m-%d %H:%M:%S", &local));
    n += snprintf(line + n, sizeof line - static_cast<size_t>(n),
                  ".%03d vela-server[%d]: ", static_cast<int>(now.tv_usec / 1000), static_cast<int>(getpid()));
    va_list ap;
    va_start(ap, format);
    const int body = vsnprintf(line + n, sizeof line - static_cast<size_t>(n) - 1, format, ap);
    va_end(ap);
    // vsnprintf returns the untruncated length, so a long body is cut back: n is at most 1022, the
    // newline takes that index, and 1023 bytes are written. If formatting fails, the prefix still
    // goes out.
    n = body < 0 ? n : std::min<int>(n + body, static_cast<int>(sizeof line) - 2);
    line[n++] = '\n';
    ssize_t rc;
    do {
        rc = write(g_logFd, line, static_cast<size_t>(n));
    } while (rc < 0 && errno == EINTR);
}

}  // namespace vela_server
