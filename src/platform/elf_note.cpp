// The engine version note read straight from the ELF file: section headers,
// their string table, then the notes of the named section.
#include "platform/elf_note.h"

#include <cstring>
#include <vector>

#include <vela/tts_engine.h>

#include "platform/elf_read.h"

namespace vela {
namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8. Above 0xFFFFFFFC the sum would wrap to
// 0.
inline uint32_t Align4(uint32_t v) { return (v + 3u) & ~3u; }

// Walks the notes of one section for the owner "Vela" and the version type.
bool FindVersionNote(const std::vector<unsigned char> &data, EngineVersionInfo *info) {
    size_t pos = 0;
    // pos never passes data.size(), so the subtraction cannot wrap. A note starts with three
    // 4-byte words, hence 12.
    while (data.size() - pos >= 12) {
        uint32_t namesz, descsz, type;
        memcpy(&namesz, &data[pos], 4);
        memcpy(&descsz, &data[pos + 4], 4);
        memcpy(&type, &data[pos + 8], 4);
        pos += 12;
        size_t left = data.size() - pos;
        // The cap keeps Align4 from wrapping a huge length to 0, which would then pass the check
        // below.
        uint64_t nameLen = Align4(namesz < 0xFFFFFFF0u ? namesz : 0xFFFFFFF0u);
        if (nameLen > left) return false;
        const unsigned char *name = &data[pos];
        pos += nameLen;
        left = data.size() - pos;
        uint64_t descLen = Align4(descsz < 0xFFFFFFF0u ? descsz : 0xFFFFFFF0u);
        if (descLen > left) return false;
        const unsigned char *desc = &data[pos];
        pos += descLen;
        // Equal sizes are tested first, so memcmp stays inside the name; 8 bytes are needed for
        // the two version words.
        if (type == VELA_NOTE_TYPE_VERSION && namesz == sizeof VELA_NOTE_OWNER &&
            memcmp(name, VELA_NOTE_OWNER, sizeof VELA_NOTE_OWNER) == 0 && descsz >= 8) {
            memcpy(&info->dwVersionMS, desc, 4);
            memcpy(&info->dwVersionLS, desc + 4, 4);
            // The unpadded descsz counts here: 13 leaves 5 company bytes. Copying stops at a NUL
            // or after 31 characters.
            size_t companyBytes = descsz - 8;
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
    ElfFile elf;
    if (!OpenElf(path, &elf) || elf.shstrndx >= elf.sections.size()) return false;
    std::vector<unsigned char> names;
    if (!elf.ReadSection(elf.sections[elf.shstrndx], &names)) return false;
    // The extra NUL ends a last name that lacks its own, so strcmp below stays inside the buffer;
    // size() - 1 is the table's real size.
    names.push_back(0);

    for (const ElfSection &s : elf.sections) {
        if (s.type != SHT_NOTE || s.name >= names.size() - 1) continue;
        if (strcmp(reinterpret_cast<const char *>(&names[s.name]), VELA_NOTE_SECTION) != 0) continue;
        std::vector<unsigned char> data;
        // An unreadable section of this name ends the search, whereas one without the note lets
        // later sections be tried.
        if (!elf.ReadSection(s, &data)) return false;
        if (FindVersionNote(data, info)) return true;
        *info = EngineVersionInfo{};
    }
    return false;
}

}  // namespace vela
