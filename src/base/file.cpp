// The file owners and ReadWholeFile.
#include "base/file.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vela {

UniqueFd::~UniqueFd() {
    if (fd_ >= 0) close(fd_);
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
    FilePtr f(fopen(path, "rb"));
    if (!f) return Fail(ReadFileError::Open, error);
    // Only a regular file has a size to read: a directory or a device opens
    // but is not a file to read whole.
    struct stat st;
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ReadFileError::Open, error);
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
