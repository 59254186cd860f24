// The content of a call: the caller's text itself, or the whole of a text
// file read into a buffer of its own with three zero bytes after the data.
#include <cstdlib>

#include "base/file.h"
#include "text/text.h"

namespace vela {
namespace {

// Text files larger than this are refused with ERR_MEMORY rather than read:
// the size comes from the file system and must not steer an unbounded
// allocation.
constexpr size_t kMaxTextFileBytes = 64u << 20;

}  // namespace

int32_t ReadTextFile(const char *fileName, char **buffer) {
    if (!buffer) return ERR_INVALIDPARAM;
    // Three zero bytes end the text in every code page: after a file of odd
    // length a UTF-16 reader, which steps over whole 16-bit units, still
    // finds a zero unit inside the buffer.
    ReadFileError error = ReadFileError::None;
    *buffer = ReadWholeFile(fileName, kMaxTextFileBytes, nullptr, 3, &error);
    if (*buffer) return ERR_NONE;
    return error == ReadFileError::Open ? ERR_CONFIGFILE : ERR_MEMORY;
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
