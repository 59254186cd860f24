// Files: opening without ever blocking, and whole-file reading. A path that
// names a FIFO, a socket or a device would make open() or the first read
// wait forever, so every file the library opens goes through
// OpenRegularFile, which opens without blocking and keeps the file only when
// it is a regular file. Character devices (/dev/null, /dev/full, a terminal)
// may be allowed for files that are only written, such as the log and audio
// output files.
#pragma once

#include <cstddef>
#include <cstdio>

namespace vela {

// Owns one file descriptor and closes it when it goes.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor &&other) noexcept : fd_(other.release()) {}
    FileDescriptor &operator=(FileDescriptor &&other) noexcept;
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over; this owner is empty afterwards.
    int release();

private:
    int fd_ = -1;
};

// open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), then fstat: a
// regular file (or, with allowCharDevice, a character device) is kept with
// O_NONBLOCK cleared again; anything else is closed and refused with errno
// EINVAL (EISDIR for a directory). New files get mode 0666 before the umask.
// An empty owner on failure, errno set.
FileDescriptor OpenRegularFile(const char *path, int flags, bool allowCharDevice = false);

// OpenRegularFile as a stdio stream in fopen's modes "r", "w" and "a"
// (optionally with "b" or "+"); null on failure. The caller closes it.
FILE *OpenRegularStream(const char *path, const char *mode, bool allowCharDevice = false);

// Whole file ("rb") plus one zero byte, malloc'ed; null on failure and for
// anything but a regular file. The size is bounded (maxBytes) so that a huge
// file is refused rather than read.
char *ReadWholeFile(const char *fileName, size_t *size = nullptr, size_t maxBytes = 64u << 20);

}  // namespace vela
