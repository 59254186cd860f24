// Text primitives: content of a call (text in memory or a text file) and
// 16-bit string helpers, beside the character reader of base/chars.h. All
// re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vela/vela.h>

#include "base/chars.h"

namespace vela {

// Obtains the content for the content kind (dwFlag & 0x0F00): the caller's
// pointer for text, a new buffer with the whole file for PLAYCONTENT_TEXTFILE
// (ERR_CONFIGFILE when it cannot be opened, ERR_MEMORY), null and
// ERR_NOVOICE for PLAYCONTENT_RESERVED.
int32_t GetContent(uint32_t kind, const char *text, const char **content);
// Whole file plus three zero bytes (so that UTF-16 text, even of odd length,
// always ends in a whole zero unit); caller frees with FreeContent / free().
// ERR_CONFIGFILE when it cannot be opened or is not a regular file,
// ERR_MEMORY for files above 64 MiB or when the buffer cannot be had.
int32_t ReadTextFile(const char *fileName, char **buffer);
// Frees a text-file buffer and sets *content to null; nothing for other kinds.
void FreeContent(uint32_t kind, const char **content);

// 16-bit strings (UTF-16 text).
size_t WideLength(const uint16_t *s);
void WideCopy(uint16_t *dst, const uint16_t *src);
void WideCopyN(uint16_t *dst, const uint16_t *src, size_t n);
void WideAppend(uint16_t *dst, const uint16_t *src);

}  // namespace vela
