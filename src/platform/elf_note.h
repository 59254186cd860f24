// Reads an engine library's version note (section ".note.vela.version") from
// the file without loading it. Both ELF classes are read; every offset and
// size is checked against the file size.
#pragma once

#include <cstdint>

namespace vela {

struct EngineVersionInfo {
    uint32_t dwVersionMS = 0;  // major << 16 | minor
    uint32_t dwVersionLS = 0;  // build << 16 | revision
    char szCompany[32] = {};   // at most 31 characters
};

// True and *info filled when the file carries the note; false (and *info
// zeroed) when the file cannot be read or is not a regular file, is not ELF
// or has no note.
bool ReadEngineVersionNote(const char *path, EngineVersionInfo *info);

}  // namespace vela
