// PATH extension: the directory is appended once, entries compared without
// regard to ASCII case.
#include "platform/env_path.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vela {

bool AddDirectoryToPath(const char *dir) {
    if (!dir || !*dir) return false;
    const char *old = getenv("PATH");
    std::string value = old ? old : "";
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find(':', start);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(start, end - start);
        if (!entry.empty() && strcasecmp(entry.c_str(), dir) == 0) return true;
        start = end + 1;
    }
    std::string next = value.empty() ? std::string(dir) : value + ":" + dir;
    return setenv("PATH", next.c_str(), 1) == 0;
}

}  // namespace vela
