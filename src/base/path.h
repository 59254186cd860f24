// Path separators: paths in definition files and Vela.cfg may be written on
// Windows, with '\'.
#pragma once

#include <string>

namespace vela {

// Turns every '\' of a path into '/'.
void ToForwardSlashes(char *path);
// The directory of a path: the path cut at its last separator ('/' or '\');
// empty when it has none.
std::string PathDirectory(const char *path);

}  // namespace vela
