// The file owners, OpenRegularFile (non-blocking open, file-type check,
// blocking mode back) and ReadWholeFile.
#include "base/file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vela {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
}

UniqueFd &UniqueFd::operator=(UniqueFd &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

UniqueFd OpenRegularFile(const char *path, int flags, bool allowCharDevice) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return UniqueFd();
    }
    // Without O_NONBLOCK, opening a FIFO waits for its other end.
    UniqueFd fd(open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return fd;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return UniqueFd();
    const bool accepted = S_ISREG(st.st_mode) || (allowCharDevice && S_ISCHR(st.st_mode));
    if (!accepted) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        fd = UniqueFd();
        errno = why;
        return fd;
    }
    // Reads and writes block as usual from here on.
    const int fl = fcntl(fd.get(), F_GETFL);
    if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return UniqueFd();
    return fd;
}

FilePtr OpenRegularStream(const char *path, const char *mode, bool allowCharDevice) {
    if (!mode) {
        errno = EINVAL;
        return nullptr;
    }
    const bool update = strchr(mode, '+') != nullptr;
    int flags = 0;
    switch (mode[0]) {
    case 'r': flags = update ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
    }
    UniqueFd fd = OpenRegularFile(path, flags, allowCharDevice);
    if (!fd) return nullptr;
    FilePtr f(fdopen(fd.get(), mode));
    if (f) fd.release();
    return f;
}

namespace {

char *Fail(ReadFileError why, ReadFileError *error) {
    if (error) *error = why;
    return nullptr;
}

}  // namespace

char *ReadWholeFile(const char *path, size_t limit, size_t *size, size_t padding, ReadFileError *error) {
    if (error) *error = ReadFileError::None;
    if (!path) return Fail(ReadFileError::Open, error);
    // Only a regular file has a size to read: a directory, a FIFO or a
    // device is not a file to read whole (and a FIFO would block).
    FilePtr f = OpenRegularStream(path, "rb");
    if (!f) return Fail(ReadFileError::Open, error);
    if (fseek(f.get(), 0, SEEK_END) != 0) return Fail(ReadFileError::Open, error);
    const long end = ftell(f.get());
    if (end < 0 || fseek(f.get(), 0, SEEK_SET) != 0) return Fail(ReadFileError::Open, error);
    const size_t len = static_cast<size_t>(end);
    if (len > limit) return Fail(ReadFileError::TooLarge, error);
    if (padding == 0) padding = 1;
    char *buf = static_cast<char *>(malloc(len + padding));
    if (!buf) return Fail(ReadFileError::Memory, error);
    // A file that shrank since it was measured leaves zero bytes behind; the
    // bytes after the data are zero either way.
    const size_t got = len ? fread(buf, 1, len, f.get()) : 0;
    memset(buf + got, 0, len + padding - got);
    if (size) *size = got;
    return buf;
}

}  // namespace vela
