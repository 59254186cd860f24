// Directory listings with opendir/readdir; entries of unknown type are
// examined with stat so that symbolic links are followed.
#include "platform/dir_list.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace vela {
namespace {

// Both listings run through List, which walks a directory once, classifies each entry with
// EntryKind and lets the caller's predicate choose the names to keep. DirCloser ties closedir to
// the unique_ptr, so the handle is released on every way out. A directory that cannot be opened
// gives the same empty result as one without matches.
struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

enum class Kind { File, Directory, Other };

Kind EntryKind(const std::string &dir, const dirent *e) {
    if (e->d_type == DT_REG) return Kind::File;
    if (e->d_type == DT_DIR) return Kind::Directory;
    if (e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) return Kind::Other;
    struct stat st;
    // A dangling link makes stat fail and counts as Other, so neither listing shows it.
    if (stat((dir + "/" + e->d_name).c_str(), &st) != 0) return Kind::Other;
    if (S_ISREG(st.st_mode)) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Directory;
    return Kind::Other;
}

template <typename Keep>
std::vector<std::string> List(const std::string &dir, Keep keep) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.c_str()));
    if (!d) return names;
    while (const dirent *e = readdir(d.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (keep(name, EntryKind(dir, e))) names.push_back(name);
    }
    // readdir promises no order; this one is bytewise, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ListFilesWithExtension(const std::string &dir, const char *ext) {
    return List(dir, [ext](const std::string &name, Kind kind) {
        if (kind != Kind::File) return false;
        // Only the last dot counts: "a.b.vid" has the extension "vid", and so does ".vid".
        size_t dot = name.rfind('.');
        return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, ext) == 0;
    });
}

std::vector<std::string> ListSubdirectories(const std::string &dir) {
    return List(dir, [](const std::string &, Kind kind) { return kind == Kind::Directory; });
}

}  // namespace vela
