// Path separator handling.
#include "base/path.h"

#include <cstring>

namespace vela {

void ToForwardSlashes(char *path) {
    for (char *p = path; *p; ++p) {
        if (*p == '\\') *p = '/';
    }
}

std::string PathDirectory(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *back = strrchr(path, '\\');
    // The later separator wins, so "a/b\c" gives "a/b". A path whose only separator comes first,
    // such as "/x", gives an empty string.
    const char *cut = (back && (!slash || back > slash)) ? back : slash;
    return cut ? std::string(path, static_cast<size_t>(cut - path)) : std::string();
}

}  // namespace vela
