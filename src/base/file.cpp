// OpenRegularFile (non-blocking open, file-type check, blocking mode back)
// and ReadWholeFile.
#include "base/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vela {

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
}

FileDescriptor &FileDescriptor::operator=(FileDescriptor &&other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.release();
    }
    return *this;
}

int FileDescriptor::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

FileDescriptor OpenRegularFile(const char *path, int flags, bool allowCharDevice) {
    if (!path || !path[0]) {
        errno = ENOENT;
        return FileDescriptor();
    }
    // Without O_NONBLOCK, opening a FIFO waits for its other end.
    FileDescriptor fd(open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    if (!fd) return fd;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return FileDescriptor();
    const bool accepted = S_ISREG(st.st_mode) || (allowCharDevice && S_ISCHR(st.st_mode));
    if (!accepted) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        fd = FileDescriptor();
        errno = why;
        return fd;
    }
    // Reads and writes block as usual from here on.
    const int fl = fcntl(fd.get(), F_GETFL);
    if (fl < 0 || fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return FileDescriptor();
    return fd;
}

FILE *OpenRegularStream(const char *path, const char *mode, bool allowCharDevice) {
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
    FileDescriptor fd = OpenRegularFile(path, flags, allowCharDevice);
    if (!fd) return nullptr;
    FILE *f = fdopen(fd.get(), mode);
    if (f) fd.release();
    return f;
}

char *ReadWholeFile(const char *fileName, size_t *size, size_t maxBytes) {
    if (!fileName) return nullptr;
    FILE *f = OpenRegularStream(fileName, "rb");
    if (!f) return nullptr;
    char *buf = nullptr;
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
    if (len >= 0 && static_cast<unsigned long>(len) <= maxBytes && fseek(f, 0, SEEK_SET) == 0) {
        buf = static_cast<char *>(malloc(static_cast<size_t>(len) + 1));
        if (buf) {
            size_t got = fread(buf, 1, static_cast<size_t>(len), f);
            buf[got] = '\0';
            if (size) *size = got;
        }
    }
    fclose(f);
    return buf;
}

}  // namespace vela
