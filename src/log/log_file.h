// Opening a log file for appending without being led astray: in a directory
// others may write (sticky or world-writable, such as /tmp) a symbolic link
// is not followed, and an existing regular file that belongs to another user
// is not appended to. Character devices (/dev/null, a terminal) are allowed;
// FIFOs, sockets and directories are refused without waiting.
#pragma once

#include <sys/types.h>

#include "base/file.h"

namespace vela {

// Mode of a log file the library creates in a directory of its own.
constexpr mode_t kLogFileMode = 0666;
// Mode of the per-user log (and of any log made on a user's behalf).
constexpr mode_t kPrivateLogFileMode = 0600;

// The log opened for appending (created with `mode` before the umask); null
// with errno set when it cannot or must not be: ELOOP for a link in a shared
// directory, EPERM for a file of another user, EISDIR / EINVAL for files
// that are not regular files or character devices.
FilePtr OpenLogFile(const char *path, mode_t mode);

}  // namespace vela
