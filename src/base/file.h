// Files: owners that close a FILE or a descriptor, and whole-file reading.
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
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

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
