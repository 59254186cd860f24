// The engine version note read straight from the ELF file: section headers,
// their string table, then the notes of the named section.
#include "platform/elf_note.h"

#include <elf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <vela/tts_engine.h>

#include "base/file.h"

namespace vela {
namespace {

// Engine files larger than this are not examined.
constexpr uint64_t kMaxEngineFile = 512ull << 20;

// Reads len bytes at off; false when the range leaves the file.
bool ReadAt(FILE *f, uint64_t fileSize, uint64_t off, void *out, size_t len) {
    // Comparing len with the remainder avoids off + len, which could wrap. With fileSize 100 and
    // off 90, a len of 20 exceeds the 10 bytes left and fails.
    if (off > fileSize || len > fileSize - off) return false;
    if (fseeko(f, static_cast<off_t>(off), SEEK_SET) != 0) return false;
    return fread(out, 1, len, f) == len;
}

// One section header in a class-neutral form.
struct Section {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The 32-bit and 64-bit header structs share field names but not widths, so one body serves both
// and widens the values into Section.
template <typename Ehdr, typename Shdr>
bool ReadSections(FILE *f, uint64_t fileSize, std::vector<Section> *sections, uint32_t *shstrndx) {
    Ehdr eh;
    if (!ReadAt(f, fileSize, 0, &eh, sizeof eh)) return false;
    // An entry size above sizeof(Shdr) is accepted: the loop steps by the file's own size and
    // reads only the known leading part of each header.
    if (eh.e_shoff == 0 || eh.e_shnum == 0 || eh.e_shentsize < sizeof(Shdr)) return false;
    // e_shnum is 16 bits, so at most 65535 headers are read.
    sections->reserve(eh.e_shnum);
    for (uint32_t i = 0; i < eh.e_shnum; ++i) {
        uint64_t off = static_cast<uint64_t>(eh.e_shoff) + static_cast<uint64_t>(i) * eh.e_shentsize;
        Shdr sh;
        // One unreadable header fails the whole file, so a caller does not work with a partial
        // table.
        if (!ReadAt(f, fileSize, off, &sh, sizeof sh)) return false;
        Section s;
        s.name = sh.sh_name;
        s.type = sh.sh_type;
        s.offset = sh.sh_offset;
        s.size = sh.sh_size;
        sections->push_back(s);
    }
    *shstrndx = eh.e_shstrndx;
    return true;
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8. Values above 0xFFFFFFFC would wrap to 0,
// so callers clamp first.
inline uint32_t Align4(uint32_t v) { return (v + 3u) & ~3u; }

// Walks the notes of one section for the owner "Vela" and the version type.
bool FindVersionNote(const std::vector<unsigned char> &data, EngineVersionInfo *info) {
    size_t pos = 0;
    // pos moves only past lengths already compared with the bytes left, so it cannot exceed
    // data.size() and this subtraction cannot wrap. 12 is the size of the three header words.
    while (data.size() - pos >= 12) {
        uint32_t namesz, descsz, type;
        // memcpy is used because a note in a byte buffer has no guaranteed alignment for a 32-bit
        // load.
        memcpy(&namesz, &data[pos], 4);
        memcpy(&descsz, &data[pos + 4], 4);
        memcpy(&type, &data[pos + 8], 4);
        pos += 12;
        size_t left = data.size() - pos;
        // Without the clamp a namesz of 0xFFFFFFFD would round to 0 and pass as an empty name.
        // Clamped, it stays near 4 GiB and fails the check below.
        uint64_t nameLen = Align4(namesz < 0xFFFFFFF0u ? namesz : 0xFFFFFFF0u);
        if (nameLen > left) return false;
        const unsigned char *name = &data[pos];
        pos += nameLen;
        left = data.size() - pos;
        uint64_t descLen = Align4(descsz < 0xFFFFFFF0u ? descsz : 0xFFFFFFF0u);
        // The padded length must fit too, so a last descriptor of 5 bytes needs its 3 padding
        // bytes inside the section.
        if (descLen > left) return false;
        const unsigned char *desc = &data[pos];
        pos += descLen;
        // The order of these tests matters: namesz must match before memcmp reads that many name
        // bytes. descsz >= 8 guarantees both version words and keeps descsz - 8 from wrapping.
        if (type == VELA_NOTE_TYPE_VERSION && namesz == sizeof VELA_NOTE_OWNER &&
            memcmp(name, VELA_NOTE_OWNER, sizeof VELA_NOTE_OWNER) == 0 && descsz >= 8) {
            memcpy(&info->dwVersionMS, desc, 4);
            memcpy(&info->dwVersionLS, desc + 4, 4);
            size_t companyBytes = descsz - 8;
            // n ends at the first NUL, the end of the descriptor or 31 characters, leaving room
            // for the terminator. A descsz of 20 offers at most 12 characters.
            size_t n = 0;
            while (n < companyBytes && n < sizeof info->szCompany - 1 && desc[8 + n] != 0) ++n;
            memcpy(info->szCompany, desc + 8, n);
            info->szCompany[n] = '\0';
            return true;
        }
    }
    return false;
}

}  // namespace

bool ReadEngineVersionNote(const char *path, EngineVersionInfo *info) {
    *info = EngineVersionInfo{};
    if (!path || !*path) return false;
    FilePtr f = OpenRegularStream(path, "rb");
    if (!f) return false;
    if (fseeko(f.get(), 0, SEEK_END) != 0) return false;
    off_t end = ftello(f.get());
    // The first test covers both an empty file and the -1 of a failed ftello. The size limit also
    // bounds the buffers allocated below.
    if (end <= 0 || static_cast<uint64_t>(end) > kMaxEngineFile) return false;
    uint64_t fileSize = static_cast<uint64_t>(end);

    unsigned char ident[EI_NIDENT];
    if (!ReadAt(f.get(), fileSize, 0, ident, sizeof ident)) return false;
    if (memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // Only files in this machine's byte order are read.
    const unsigned char hostData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    // Header fields and note words are copied without byte swapping, which is right only when the
    // orders agree.
    if (ident[EI_DATA] != hostData) return false;

    std::vector<Section> sections;
    uint32_t shstrndx = 0;
    bool ok = false;
    if (ident[EI_CLASS] == ELFCLASS64)
        ok = ReadSections<Elf64_Ehdr, Elf64_Shdr>(f.get(), fileSize, &sections, &shstrndx);
    else if (ident[EI_CLASS] == ELFCLASS32)
        ok = ReadSections<Elf32_Ehdr, Elf32_Shdr>(f.get(), fileSize, &sections, &shstrndx);
    // The table holds at most 65535 entries, so the ELF escape index 0xFFFF is refused here as
    // well.
    if (!ok || shstrndx >= sections.size()) return false;

    const Section &strtab = sections[shstrndx];
    if (strtab.offset > fileSize || strtab.size > fileSize - strtab.offset) return false;
    // The extra NUL ends a table whose last name lacks one, so the strcmp below stays inside the
    // buffer.
    std::vector<char> names(static_cast<size_t>(strtab.size) + 1, '\0');
    if (!ReadAt(f.get(), fileSize, strtab.offset, names.data(), static_cast<size_t>(strtab.size))) return false;

    for (const Section &s : sections) {
        if (s.type != SHT_NOTE || s.name >= strtab.size) continue;
        if (strcmp(&names[s.name], VELA_NOTE_SECTION) != 0) continue;
        if (s.offset > fileSize || s.size > fileSize - s.offset) return false;
        std::vector<unsigned char> data(static_cast<size_t>(s.size));
        if (!ReadAt(f.get(), fileSize, s.offset, data.data(), data.size())) return false;
        // A section with the right name but no matching note does not end the search; a later one
        // of the same name may still answer.
        if (FindVersionNote(data, info)) return true;
        *info = EngineVersionInfo{};
    }
    return false;
}

}  // namespace vela
