// Extends the PATH environment variable with a directory, once.
#pragma once

namespace vela {

// Appends ":" and dir to PATH unless one of its ':'-separated entries equals
// dir (ASCII case ignored). False when the environment cannot be changed or
// dir holds a ':' (which PATH cannot carry).
bool AddDirectoryToPath(const char *dir);

}  // namespace vela
