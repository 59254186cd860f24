// Where the library and the host program live.
#pragma once

#include <string>

namespace vela {

// Directory of libVela_ML's own file (its path cut at the last '/'); empty
// when it cannot be found.
std::string ModuleDirectory();
// Directory of the host executable (/proc/self/exe cut at the last '/').
std::string ExecutableDirectory();

}  // namespace vela
