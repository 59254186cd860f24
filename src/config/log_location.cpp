// The log location: candidates tried in order with the log's own opener, so
// that the checks on links and owners apply to the choice as to every line.
#include "config/log_location.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <vela/vela.h>

#include "log/log_file.h"

namespace vela {
namespace {

// Creates each missing directory of path's parent with mode 0700.
void MakeParents(const std::string &path) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;
    }
}

std::string HomeDirectory() {
    if (const char *home = secure_getenv("HOME"); home && home[0] == '/') return home;
    struct passwd pw;
    struct passwd *found = nullptr;
    char buf[4096];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

}  // namespace

std::string LogFromEnvironment() {
    const char *v = secure_getenv("VELA_LOG");
    return v ? v : "";
}

std::string UserLogPath() {
    if (const char *state = secure_getenv("XDG_STATE_HOME"); state && state[0] == '/')
        return std::string(state) + "/vela/vela.log";
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.local/state/vela/vela.log";
}

LogLocation ChooseLogLocation(const std::string &named, const std::string &moduleLog) {
    LogLocation where;
    std::vector<std::string> candidates;
    if (!named.empty()) candidates.push_back(named);
    if (!moduleLog.empty() && moduleLog != named) candidates.push_back(moduleLog);
    for (const std::string &path : candidates) {
        // The writer holds names of up to VELA_PATH_LEN - 1 characters.
        if (path.size() >= VELA_PATH_LEN) {
            where.failedPath = path;
            where.failedErrno = ENAMETOOLONG;
            continue;
        }
        if (OpenLogFile(path.c_str(), kLogFileMode)) {
            where.path = path;
            return where;
        }
        where.failedPath = path;
        where.failedErrno = errno;
    }
    const std::string own = UserLogPath();
    if (!own.empty() && own.size() < VELA_PATH_LEN) {
        MakeParents(own);
        if (OpenLogFile(own.c_str(), kPrivateLogFileMode)) {
            where.path = own;
            where.privateFile = true;
            return where;
        }
        where.failedPath = own;
        where.failedErrno = errno;
    }
    where.toStderr = true;
    return where;
}

}  // namespace vela
