// OpenLogFile: the directory decides whether links are followed; the owner
// of an existing regular file must be the effective user.
#include "log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace vela {
namespace {

// Sticky or world-writable: another user may have put the name there.
bool SharedDirectory(const char *path) {
    std::string dir = path;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : dir.substr(0, slash);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return true;
    return (st.st_mode & (S_ISVTX | S_IWOTH)) != 0;
}

}  // namespace

FilePtr OpenLogFile(const char *path, mode_t mode) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return nullptr;
    }
    int flags = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (SharedDirectory(path)) flags |= O_NOFOLLOW;
    // Without O_NONBLOCK, opening a FIFO waits for its other end.
    UniqueFd fd(open(path, flags, mode));
    if (!fd) return nullptr;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return nullptr;
    if (S_ISREG(st.st_mode)) {
        if (st.st_uid != geteuid()) {
            errno = EPERM;
            return nullptr;
        }
    } else if (!S_ISCHR(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return nullptr;
    }
    const int fl = fcntl(fd.get(), F_GETFL);
    if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return nullptr;
    FilePtr f(fdopen(fd.get(), "a"));
    if (f) fd.release();
    return f;
}

}  // namespace vela
