// Extends the PATH environment variable with a directory, once.
#pragma once

namespace vela {

// Appends ":" and dir to PATH unless one of its ':'-separated entries equals
// dir (ASCII case ignored). False when the environment cannot be changed.
bool AddDirectoryToPath(const char *dir);

}  // namespace vela
