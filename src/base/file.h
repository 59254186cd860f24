// Files: owners that close a FILE or a descriptor, opening without ever
// blocking, and whole-file reading. A path that names a FIFO, a socket or a
// device would make open() or the first read wait forever, so every file the
// library opens goes through OpenRegularFile, which opens without blocking
// and keeps the file only when it is a regular file. Character devices
// (/dev/null, /dev/full, a terminal) may be allowed for files that are only
// written, such as the log and audio output files.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vela {

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};
// An open FILE, closed when the owner goes.
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An open descriptor (-1: none), closed when the owner goes.
class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept;
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Hands the descriptor over; the owner is empty afterwards.
    int release();

private:
    int fd_;
};

// open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), then fstat: a
// regular file (or, with allowCharDevice, a character device) is kept with
// O_NONBLOCK cleared again; anything else is closed and refused with errno
// EINVAL (EISDIR for a directory). New files get mode 0666 before the umask.
// An empty owner on failure, errno set.
UniqueFd OpenRegularFile(const char *path, int flags, bool allowCharDevice = false);

// OpenRegularFile as a stdio stream in fopen's modes "r", "w" and "a"
// (optionally with "b" or "+"); null on failure.
FilePtr OpenRegularStream(const char *path, const char *mode, bool allowCharDevice = false);

struct FreeDeleter {
    void operator()(char *p) const { free(p); }
};
// A buffer of ReadWholeFile.
using FileBuffer = std::unique_ptr<char, FreeDeleter>;

// Why ReadWholeFile gave no buffer.
enum class ReadFileError { None, Open, TooLarge, Memory };

// The whole of a regular file ("rb") followed by padding zero bytes (at least
// one), malloc'ed; null on failure, with the reason in *error. A file larger
// than limit bytes is refused rather than read; *size is the number of bytes
// read.
char *ReadWholeFile(const char *path, size_t limit, size_t *size = nullptr, size_t padding = 1,
                    ReadFileError *error = nullptr);

}  // namespace vela
