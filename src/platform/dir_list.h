// Directory listings for the catalogue scan: files with a given extension
// (case ignored) and subdirectories, each sorted by name.
#pragma once

#include <string>
#include <vector>

namespace vela {

// Names (not paths) of the regular files in dir whose extension equals ext
// without regard to case ("vid" matches "x.VID"). Empty when dir cannot be read.
std::vector<std::string> ListFilesWithExtension(const std::string &dir, const char *ext);
// Names of the subdirectories of dir, "." and ".." left out.
std::vector<std::string> ListSubdirectories(const std::string &dir);

}  // namespace vela
