/*
 * Opens an ELF file as a stream and copies its section headers into one list that is the same for
 * both ELF classes. OpenElf stores the file size before the first read, because ReadAt and
 * ReadSection check their ranges against it. The class byte then picks the ReadSections
 * instantiation, which widens the header fields into ElfSection. Reads move the one stream
 * position, so threads must not read the same ElfFile at once.
 */
#include "platform/elf_read.h"

#include <cstring>

namespace vela {
namespace {

template <typename Ehdr, typename Shdr>
bool ReadSections(ElfFile &elf) {
    Ehdr eh;
    if (!elf.ReadAt(0, &eh, sizeof eh)) return false;
    if (eh.e_shoff == 0 || eh.e_shnum == 0 || eh.e_shentsize < sizeof(Shdr)) return false;
    // e_shnum is 16 bits, so at most 65535 headers are read.
    elf.sections.reserve(eh.e_shnum);
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        // The step is the file's own entry size, which may exceed sizeof(Shdr): with 64-byte
        // entries, header 3 lies at e_shoff + 192.
        const uint64_t off = static_cast<uint64_t>(eh.e_shoff) + static_cast<uint64_t>(i) * eh.e_shentsize;
        Shdr sh;
        if (!elf.ReadAt(off, &sh, sizeof sh)) return false;
        ElfSection s;
        s.name = sh.sh_name;
        s.type = sh.sh_type;
        s.link = sh.sh_link;
        s.offset = sh.sh_offset;
        s.size = sh.sh_size;
        elf.sections.push_back(s);
    }
    elf.shstrndx = eh.e_shstrndx;
    return true;
}

}  // namespace

bool ElfFile::ReadAt(uint64_t off, void *out, size_t len) const {
    // Subtracting avoids the overflow that off + len could have: with size 100 and off 90, a len
    // of 20 exceeds the 10 left.
    if (off > size || len > size - off) return false;
    if (fseeko(file.get(), static_cast<off_t>(off), SEEK_SET) != 0) return false;
    return fread(out, 1, len, file.get()) == len;
}

bool ElfFile::ReadSection(const ElfSection &s, std::vector<unsigned char> *out) const {
    // Checked before the allocation, so a section header cannot ask for more memory than the
    // file's size.
    if (s.offset > size || s.size > size - s.offset) return false;
    out->assign(static_cast<size_t>(s.size), 0);
    return out->empty() || ReadAt(s.offset, out->data(), out->size());
}

bool OpenElf(const char *path, ElfFile *elf) {
    *elf = ElfFile{};
    if (!path || !*path) return false;
    elf->file = OpenRegularStream(path, "rb");
    if (!elf->file) return false;
    if (fseeko(elf->file.get(), 0, SEEK_END) != 0) return false;
    const off_t end = ftello(elf->file.get());
    if (end <= 0 || static_cast<uint64_t>(end) > kMaxElfFile) return false;
    elf->size = static_cast<uint64_t>(end);

    unsigned char ident[EI_NIDENT];
    if (!elf->ReadAt(0, ident, sizeof ident)) return false;
    if (memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // Only files in this machine's byte order are read.
    const unsigned char hostData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != hostData) return false;
    if (ident[EI_CLASS] == ELFCLASS64) {
        elf->is64 = true;
        return ReadSections<Elf64_Ehdr, Elf64_Shdr>(*elf);
    }
    if (ident[EI_CLASS] == ELFCLASS32) return ReadSections<Elf32_Ehdr, Elf32_Shdr>(*elf);
    return false;
}

}  // namespace vela
