// DT_NEEDED entries read through the section headers (the dynamic section and
// the string table it links to), and the depth-first preload.
#include "platform/needed_libraries.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <cstring>

#include "base/file.h"
#include "platform/elf_read.h"
#include "platform/platform_log.h"

namespace vela {
namespace {

constexpr size_t kMaxLibraryName = 255;

// The name at off of a string table, when it is a plain file name.
bool PlainName(const std::vector<unsigned char> &strtab, uint64_t off, std::string *name) {
    if (off >= strtab.size()) return false;
    const char *start = reinterpret_cast<const char *>(&strtab[static_cast<size_t>(off)]);
    const size_t len = strnlen(start, strtab.size() - static_cast<size_t>(off));
    if (off + len >= strtab.size()) return false;  // not terminated inside the table
    if (len == 0 || len > kMaxLibraryName || memchr(start, '/', len)) return false;
    name->assign(start, len);
    return true;
}

template <typename Dyn>
void CollectNeeded(const std::vector<unsigned char> &dynamic, const std::vector<unsigned char> &strtab,
                   std::vector<std::string> *names) {
    for (size_t at = 0; at + sizeof(Dyn) <= dynamic.size() && names->size() < kMaxNeededLibraries; at += sizeof(Dyn)) {
        Dyn d;
        memcpy(&d, &dynamic[at], sizeof d);
        if (d.d_tag == DT_NULL) break;
        std::string name;
        if (d.d_tag == DT_NEEDED && PlainName(strtab, d.d_un.d_val, &name)) names->push_back(name);
    }
}

bool RegularFile(const std::string &path) { return static_cast<bool>(OpenRegularFile(path.c_str(), O_RDONLY)); }

}  // namespace

bool ReadNeededLibraries(const char *path, std::vector<std::string> *names) {
    names->clear();
    ElfFile elf;
    if (!OpenElf(path, &elf)) return false;
    for (const ElfSection &s : elf.sections) {
        if (s.type != SHT_DYNAMIC) continue;
        if (s.link >= elf.sections.size()) return false;
        std::vector<unsigned char> dynamic, strtab;
        if (!elf.ReadSection(s, &dynamic) || !elf.ReadSection(elf.sections[s.link], &strtab)) return false;
        if (elf.is64)
            CollectNeeded<Elf64_Dyn>(dynamic, strtab, names);
        else
            CollectNeeded<Elf32_Dyn>(dynamic, strtab, names);
        return true;
    }
    return true;  // no dynamic section: nothing needed
}

PreloadedLibraries::~PreloadedLibraries() {
    for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) dlclose(*it);
}

size_t PreloadedLibraries::Load(const char *path, const std::vector<std::string> &dirs) {
    std::vector<std::string> needed;
    if (!ReadNeededLibraries(path, &needed)) return 0;
    size_t loaded = 0;
    for (const std::string &name : needed) {
        if (seen_.size() >= kMaxNeededLibraries || !seen_.insert(name).second) continue;
        // One the process has loaded already (the C library, say) is never
        // loaded a second time from elsewhere.
        if (void *present = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
            dlclose(present);
            continue;
        }
        for (const std::string &dir : dirs) {
            const std::string file = dir + "/" + name;
            // Looked at without blocking first: dlopen of a FIFO would wait.
            if (!RegularFile(file)) continue;
            loaded += Load(file.c_str(), dirs);
            void *h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (h) {
                handles_.push_back(h);
                ++loaded;
                PlatformLog(3, "Loaded %s for %s\n", file.c_str(), path);
            } else {
                const char *why = dlerror();
                PlatformLog(1, "Cannot load %s for %s: %s\n", file.c_str(), path, why ? why : "");
            }
            break;
        }
    }
    return loaded;
}

}  // namespace vela
