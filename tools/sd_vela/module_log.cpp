// Log lines: "sd_vela: <message>" with a time stamp, from any thread.
#include "module_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace sd_vela {
namespace {

// Writes time-stamped lines to standard error and, while one is open, to a debug file. g_lock
// guards the level and the file pointer, and Log holds it through the writing, so lines from
// different threads do not mix and the file cannot be closed under a writer.
std::mutex g_lock;
int g_level = kLogInfo;
FILE *g_debug = nullptr;

}  // namespace

void SetLogLevel(int level) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_level = level;
}

bool StartDebugFile(const std::string &path) {
    // A file only: no following of a link left in the server's debug folder.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE *f = fdopen(fd, "a");
    if (!f) {
        // fdopen takes over the descriptor only when it succeeds.
        close(fd);
        return false;
    }
    // The old file is closed only now, so a failed start leaves it in use.
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_debug) fclose(g_debug);
    g_debug = f;
    return true;
}

void StopDebugFile() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_debug) fclose(g_debug);
    g_debug = nullptr;
}

void Log(int level, const char *format, ...) {
    std::lock_guard<std::mutex> hold(g_lock);
    // At level 3 a kLogDetail line (4) is dropped unless a debug file is open, which then alone
    // receives it.
    if (level > g_level && !g_debug) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    char stamp[32];
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    if (level <= g_level) fprintf(stderr, "[%s] sd_vela: %s\n", stamp, text);
    if (g_debug) {
        fprintf(g_debug, "[%s] sd_vela: %s\n", stamp, text);
        fflush(g_debug);
    }
}

}  // namespace sd_vela
