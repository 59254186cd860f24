// The character reader for the eight code pages, keyword tests, digit runs
// and text lengths. All re-entrant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vela {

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

}  // namespace vela
