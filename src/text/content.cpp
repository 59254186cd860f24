// The content of a call: the caller's text itself, or the whole of a text
// file read into a buffer of its own with two zero bytes after the data.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <sys/stat.h>

#include "text/text.h"

namespace vela {
namespace {

// Text files larger than this are refused with ERR_MEMORY rather than read:
// the size comes from the file system and must not steer an unbounded
// allocation.
constexpr long kMaxTextFileBytes = 64L << 20;

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

}  // namespace

int32_t ReadTextFile(const char *fileName, char **buffer) {
    if (!buffer) return ERR_INVALIDPARAM;
    *buffer = nullptr;
    if (!fileName) return ERR_CONFIGFILE;
    std::unique_ptr<FILE, FileCloser> f(fopen(fileName, "rb"));
    if (!f) return ERR_CONFIGFILE;
    // Only a regular file has a size to read: a directory or a device opens
    // but is not a text file.
    struct stat st;
    if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return ERR_CONFIGFILE;
    if (fseek(f.get(), 0, SEEK_END) != 0) return ERR_CONFIGFILE;
    long size = ftell(f.get());
    if (size < 0 || fseek(f.get(), 0, SEEK_SET) != 0) return ERR_CONFIGFILE;
    if (size > kMaxTextFileBytes) return ERR_MEMORY;
    size_t len = static_cast<size_t>(size);
    // Two zero bytes end the text in every code page. A file of odd length
    // gets one more, so that a UTF-16 reader, which steps over whole 16-bit
    // units, finds a zero unit inside the buffer after the last odd byte.
    const size_t padding = 2 + (len & 1);
    char *buf = static_cast<char *>(calloc(len + padding, 1));
    if (!buf) return ERR_MEMORY;
    // A file that shrank since it was measured leaves zero bytes behind; the
    // bytes after the data are zero either way.
    size_t got = len ? fread(buf, 1, len, f.get()) : 0;
    memset(buf + got, 0, len + padding - got);
    *buffer = buf;
    return ERR_NONE;
}

int32_t GetContent(uint32_t kind, const char *text, const char **content) {
    if (!content) return ERR_INVALIDPARAM;
    switch (kind) {
    case PLAYCONTENT_TEXTFILE: {
        char *buf = nullptr;
        int32_t rc = ReadTextFile(text, &buf);
        *content = buf;
        return rc;
    }
    case PLAYCONTENT_RESERVED: *content = nullptr; return ERR_NOVOICE;
    default: *content = text; return ERR_NONE;
    }
}

void FreeContent(uint32_t kind, const char **content) {
    if (kind != PLAYCONTENT_TEXTFILE || !content) return;
    free(const_cast<char *>(*content));
    *content = nullptr;
}

}  // namespace vela
