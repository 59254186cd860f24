// Pointer probes that never fault: each tells whether memory can be used as
// asked without touching it in a way that could crash or change it.
#pragma once

#include <cstddef>

namespace vela {

// The size of a memory page.
constexpr size_t kPageSize = 4096;

// "Check the whole string" for ProbeString.
constexpr size_t kProbeAll = static_cast<size_t>(-1);

// n bytes at p can be read. Null fails; n == 0 passes for any non-null p.
bool ProbeRead(const void *p, size_t n);
// n bytes at p lie in writable memory. Nothing is written.
bool ProbeWrite(const void *p, size_t n);
// A NUL-terminated string at s can be read, checking at most n characters.
bool ProbeString(const char *s, size_t n);
// p lies in an executable mapping.
bool ProbeCode(const void *p);

// Length in bytes of a UTF-16 text up to its 0x0000 unit, reading only
// memory that passes a read probe; false when the text runs into memory
// that cannot be read.
bool WideTextBytes(const char *text, size_t *bytes);

}  // namespace vela
