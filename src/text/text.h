// Text primitives: content of a call (text in memory or a text file), the
// character reader for the eight code pages, keyword tests, digit runs,
// 16-bit string helpers and whole-file reads. All re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vela/vela.h>

namespace vela {

// Obtains the content for the content kind (dwFlag & 0x0F00): the caller's
// pointer for text, a new buffer with the whole file for PLAYCONTENT_TEXTFILE
// (ERR_CONFIGFILE when it cannot be opened, ERR_MEMORY), null and
// ERR_NOVOICE for PLAYCONTENT_RESERVED.
int32_t GetContent(uint32_t kind, const char *text, const char **content);
// Whole file plus two zero bytes (three for a file of odd length, so that
// UTF-16 text always ends in a whole zero unit); caller frees with
// FreeContent / free().
// ERR_CONFIGFILE when it cannot be opened or is not a regular file,
// ERR_MEMORY for files above 64 MiB or when the buffer cannot be had.
int32_t ReadTextFile(const char *fileName, char **buffer);
// Frees a text-file buffer and sets *content to null; nothing for other kinds.
void FreeContent(uint32_t kind, const char **content);

// True for code pages 1200 and 1201 (16-bit units).
inline bool IsWideCodePage(int32_t cp) { return cp == 1200 || cp == 1201; }
// Byte length of a text: bytes before the first zero byte, or twice the
// 16-bit units before the first zero unit for 1200/1201.
size_t TextByteLength(const char *text, int32_t codePage);

// Reads one character at *pos and advances past it (not at the terminator,
// where it returns 0 and leaves *pos). May read up to three bytes past the
// last character: buffers carry zero bytes after the text. Never advances
// past the terminator: a UTF-8 lead byte cut off by it reads as one byte.
uint32_t NextChar(const char **pos, int32_t codePage);
// Keyword tests (ASCII keyword, "a".."z" folded). A null keyword asks
// whether pos is at the terminator.
bool StartsWithNoCase(const char *pos, const char *keyword, int32_t codePage);
bool EqualsNoCase(const char *pos, const char *keyword, int32_t codePage);
// Accumulates count characters as decimal digits, unchecked.
uint32_t ParseDigits(const char *pos, int32_t count, int32_t codePage);

// 16-bit strings (UTF-16 text).
size_t WideLength(const uint16_t *s);
void WideCopy(uint16_t *dst, const uint16_t *src);
void WideCopyN(uint16_t *dst, const uint16_t *src, size_t n);
void WideAppend(uint16_t *dst, const uint16_t *src);

// Whole file ("rb") plus one zero byte, malloc'ed; null on failure and for
// anything but a regular file. The size is bounded (maxBytes) so that a huge
// file is refused rather than read.
char *ReadWholeFile(const char *fileName, size_t *size = nullptr, size_t maxBytes = 64u << 20);

}  // namespace vela
