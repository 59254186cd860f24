// Module and executable directories: dladdr on a function of this library,
// readlink of /proc/self/exe.
#include "platform/module_path.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

namespace vela {
namespace {

std::string CutAtLastSlash(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string ModuleDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&ModuleDirectory), &info) == 0 || !info.dli_fname) return {};
    // dli_fname is the name the library was loaded by; make it absolute so
    // that the directory does not depend on the working directory.
    char full[PATH_MAX];
    if (realpath(info.dli_fname, full)) return CutAtLastSlash(full);
    return CutAtLastSlash(info.dli_fname);
}

std::string ExecutableDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = '\0';
    return CutAtLastSlash(buf);
}

}  // namespace vela
