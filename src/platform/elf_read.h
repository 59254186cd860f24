// Reading an ELF file of this machine's byte order without loading it: the
// file opened as a regular file and bounded in size, its section headers in
// a class-neutral form, and ranges read only inside the file. Shared by the
// version-note and needed-library readers.
#pragma once

#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/file.h"

namespace vela {

// Engine files (and their libraries) larger than this are not examined.
constexpr uint64_t kMaxElfFile = 512ull << 20;

// One section header in a class-neutral form.
struct ElfSection {
    uint32_t name = 0;
    uint32_t type = 0;
    uint32_t link = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct ElfFile {
    FilePtr file;
    uint64_t size = 0;
    bool is64 = false;
    std::vector<ElfSection> sections;
    uint32_t shstrndx = 0;

    // Reads len bytes at off; false when the range leaves the file.
    bool ReadAt(uint64_t off, void *out, size_t len) const;
    // The whole of a section; false when it leaves the file.
    bool ReadSection(const ElfSection &s, std::vector<unsigned char> *out) const;
};

// Opens path and reads its section headers; false when it is not a regular
// ELF file of this byte order within the size limit.
bool OpenElf(const char *path, ElfFile *elf);

}  // namespace vela
