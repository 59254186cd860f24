// Libraries an engine needs from directories of its own. The dynamic linker
// searches only the system's paths (and the file's own run path) for the
// libraries an ELF file names as needed; an engine whose libraries lie in a
// directory of the voice tree would not load. So before the engine is
// loaded, each library it needs that lies in one of those directories is
// loaded from there, its own such libraries first: the linker then finds it
// loaded, by its soname.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace vela {

// At most this many names are read from one file.
constexpr size_t kMaxNeededLibraries = 256;

// The DT_NEEDED names of an ELF file, read from its dynamic section without
// loading it, in their order. Names that are not plain file names (empty,
// holding a '/', longer than 255 bytes) are left out. False when the file
// cannot be read as ELF or its dynamic section leaves the file.
bool ReadNeededLibraries(const char *path, std::vector<std::string> *names);

// The libraries loaded ahead of one engine; closed again by the destructor,
// by which time the engine loaded meanwhile holds those it needs.
class PreloadedLibraries {
public:
    PreloadedLibraries() = default;
    PreloadedLibraries(const PreloadedLibraries &) = delete;
    PreloadedLibraries &operator=(const PreloadedLibraries &) = delete;
    ~PreloadedLibraries();

    // Loads what path needs from dirs (the first directory holding a regular
    // file of the name), depth first. Returns the number of libraries loaded.
    size_t Load(const char *path, const std::vector<std::string> &dirs);

private:
    std::vector<void *> handles_;
    std::set<std::string> seen_;  // names looked for already
};

}  // namespace vela
