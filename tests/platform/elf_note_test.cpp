// Reading engine version notes from files: the test engines at several
// versions, a hand-made 32-bit file, and damaged files that must be refused
// without reading outside them.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <string>
#include <vector>

#include <vela/tts_engine.h>

#include "engine/engine.h"
#include "platform/elf_note.h"
#include "test_support.h"

using namespace vela_test;

namespace {

// Checks vela::ReadEngineVersionNote on engines built for the tests, on files put together in
// memory and on damaged copies of such a file. MakeElf lays out the bytes for either ELF class,
// and the tests write them to a temporary directory because the reader takes a path. The damaged
// cases all derive from one 64-bit file, which must itself be readable at the end, so that each
// refusal can be put down to its damage.
TEST(ElfNote, TestEnginesCarryTheirVersions) {
    // Each version word packs two 16-bit parts, the higher one first: (3 << 16) | 255 is 3.255.
    // Company names are expected cut to 31 characters, which is why the shorter "260" leaves room
    // for one more letter than "4009".
    struct Case {
        const char *path;
        uint32_t ms, ls;
        const char *company;
    } cases[] = {
        {VELA_TEST_ENGINE_4009, 4u << 16, 9u, "Test Engines 4009 Speech Labora"},
        {VELA_TEST_ENGINE_4010, 4u << 16, 1u << 16, "Test Engines 4010 Speech Labora"},
        {VELA_TEST_ENGINE_260, 260u << 16, 1u << 16, "Test Engines 260 Speech Laborat"},
        {VELA_TEST_ENGINE_3255, (3u << 16) | 255u, (255u << 16) | 255u, "Test Engines 3255 Speech Labora"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        vela::EngineVersionInfo info;
        ASSERT_TRUE(vela::ReadEngineVersionNote(c.path, &info));
        EXPECT_EQ(info.dwVersionMS, c.ms);
        EXPECT_EQ(info.dwVersionLS, c.ls);
        EXPECT_STREQ(info.szCompany, c.company);
    }
}

TEST(ElfNote, NoNoteOrNoFileGivesNoVersion) {
    for (const char *path : {VELA_TEST_ENGINE_NONOTE, "/nonexistent/tts.so", "", VELA_CATALOGUE_FIXTURES}) {
        SCOPED_TRACE(path);
        vela::EngineVersionInfo info;
        // Starts from a value other than zero, so that the zero checked below can only come from
        // the reader clearing its output on failure.
        info.dwVersionMS = 7;
        EXPECT_FALSE(vela::ReadEngineVersionNote(path, &info));
        EXPECT_EQ(info.dwVersionMS, 0u);
        EXPECT_STREQ(info.szCompany, "");
    }
}

// A minimal ELF file: header, then a string table and a note section, then
// the section headers.
template <typename Ehdr, typename Shdr>
std::string MakeElf(unsigned char elfClass, const std::string &noteSection, uint32_t ms, uint32_t ls,
                    const char *company) {
    VelaEngineVersionNote note{};
    // The name size counts the terminating zero: four letters and one zero byte.
    note.n_namesz = 5;
    note.n_descsz = sizeof(VelaEngineVersionDesc);
    note.n_type = VELA_NOTE_TYPE_VERSION;
    memcpy(note.name, "Vela", 5);
    note.desc.dwFileVersionMS = ms;
    note.desc.dwFileVersionLS = ls;
    // The note was zeroed above, so leaving out the last byte keeps a long name terminated.
    strncpy(note.desc.szCompanyName, company, sizeof note.desc.szCompanyName - 1);
    // The length is given because the literal starts with a zero byte and would otherwise be taken
    // as empty. ".shstrtab" then stands at offset 1 and the note section's name at 11, the values
    // used for sh_name below.
    const std::string strtab = std::string("\0.shstrtab\0", 11) + noteSection + std::string(1, '\0');

    Ehdr eh{};
    memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = elfClass;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Ehdr);
    eh.e_shentsize = sizeof(Shdr);
    eh.e_shnum = 3;
    eh.e_shstrndx = 1;
    const size_t strOff = sizeof(Ehdr);
    // Rounds up to 4 bytes for the note, and below to 8 for the section headers. With a 52-byte
    // 32-bit header and ".note.other", the table takes 23 bytes, and (52 + 23 + 3) & ~3 puts the
    // note at 76.
    const size_t noteOff = (strOff + strtab.size() + 3) & ~size_t(3);
    const size_t shOff = (noteOff + sizeof note + 7) & ~size_t(7);
    eh.e_shoff = shOff;

    // ELF reserves entry 0, which stays zero. Entry 1 must be the string table, as e_shstrndx
    // says.
    Shdr sh[3]{};
    sh[1].sh_name = 1;
    sh[1].sh_type = SHT_STRTAB;
    sh[1].sh_offset = strOff;
    sh[1].sh_size = strtab.size();
    sh[2].sh_name = 11;
    sh[2].sh_type = SHT_NOTE;
    sh[2].sh_offset = noteOff;
    sh[2].sh_size = sizeof note;

    // The section headers end the file, and the damage test relies on that to find them. Gaps left
    // by the rounding stay zero.
    std::string file(shOff + sizeof sh, '\0');
    memcpy(&file[0], &eh, sizeof eh);
    memcpy(&file[strOff], strtab.data(), strtab.size());
    memcpy(&file[noteOff], &note, sizeof note);
    memcpy(&file[shOff], sh, sizeof sh);
    return file;
}

TEST(ElfNote, ReadsBothElfClasses) {
    TempDir dir;
    const std::string files[] = {
        MakeElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, VELA_NOTE_SECTION, 0x00040000, 0x00010000, "Thirty Two"),
        MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, VELA_NOTE_SECTION, 0x00040000, 0x00010000, "Thirty Two"),
    };
    for (const std::string &bytes : files) {
        WriteFile(dir.file("e.so"), bytes);
        vela::EngineVersionInfo info;
        ASSERT_TRUE(vela::ReadEngineVersionNote(dir.file("e.so").c_str(), &info));
        EXPECT_EQ(info.dwVersionMS, 0x00040000u);
        EXPECT_EQ(info.dwVersionLS, 0x00010000u);
        EXPECT_STREQ(info.szCompany, "Thirty Two");
    }
    // A note in a section of another name does not count.
    WriteFile(dir.file("e.so"),
              MakeElf<Elf32_Ehdr, Elf32_Shdr>(ELFCLASS32, ".note.other", 0x00040000, 0x00010000, "x"));
    vela::EngineVersionInfo info;
    EXPECT_FALSE(vela::ReadEngineVersionNote(dir.file("e.so").c_str(), &info));
}

TEST(ElfNote, DamagedFilesAreRefusedSafely) {
    using File = std::string;
    const File good = MakeElf<Elf64_Ehdr, Elf64_Shdr>(ELFCLASS64, VELA_NOTE_SECTION, 1, 2, "Ok");
    const size_t shOff = good.size() - 3 * sizeof(Elf64_Shdr);
    // Takes the file by value, so good stays whole and each case carries only its own damage. The
    // low width bytes of value are written, which relies on a little-endian host.
    auto patch = [](File f, size_t off, uint64_t value, size_t width) {
        memcpy(&f[off], &value, width);
        return f;
    };
    const size_t sh1 = shOff + sizeof(Elf64_Shdr), sh2 = shOff + 2 * sizeof(Elf64_Shdr);
    // In a 64-bit section header the name index is at byte 0, the file offset at 24 and the size
    // at 32; the cases below use the same positions. A note begins with its name size, followed at
    // byte 4 by its descriptor size.
    const size_t noteOff = static_cast<size_t>(*reinterpret_cast<const uint64_t *>(&good[sh2 + 24]));
    struct Case {
        // Several values are chosen to upset careless bounds arithmetic: adding 16 to a descriptor
        // size of 0xFFFFFFF0 in 32 bits gives 0, which would seem to fit.
        const char *what;
        File bytes;
    } cases[] = {
        {"cut inside the header", good.substr(0, 20)},
        {"cut before the section headers end", good.substr(0, good.size() - 8)},
        {"section headers past the end", patch(good, offsetof(Elf64_Ehdr, e_shoff), 1ull << 40, 8)},
        {"header count overflows", patch(good, offsetof(Elf64_Ehdr, e_shnum), 0xFFFF, 2)},
        {"string table index out of range", patch(good, offsetof(Elf64_Ehdr, e_shstrndx), 9, 2)},
        {"string table past the end", patch(good, sh1 + 32, 1ull << 62, 8)},
        {"section name past the string table", patch(good, sh2, 4000, 4)},
        {"note size past the end", patch(good, sh2 + 32, ~0ull, 8)},
        {"note name size huge", patch(good, noteOff, 0xFFFFFFFFu, 4)},
        {"note descriptor size huge", patch(good, noteOff + 4, 0xFFFFFFF0u, 4)},
        {"wrong byte order", patch(good, EI_DATA, ELFDATA2MSB, 1)},
        {"not ELF", patch(good, 0, 0, 4)},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir.file("bad.so"), c.bytes);
        vela::EngineVersionInfo info;
        EXPECT_FALSE(vela::ReadEngineVersionNote(dir.file("bad.so").c_str(), &info));
        // The undamaged file holds 1 here, so a zero shows that nothing was taken from the refused
        // one.
        EXPECT_EQ(info.dwVersionMS, 0u);
    }
    WriteFile(dir.file("good.so"), good);
    vela::EngineVersionInfo info;
    EXPECT_TRUE(vela::ReadEngineVersionNote(dir.file("good.so").c_str(), &info));
}

}  // namespace
