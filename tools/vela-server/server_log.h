// The server's log: one line per event ("connection ...", "session ...",
// "worker ..."), each begun with the time and the process id and written
// with one write call, so that the lines of several workers appending to
// one file never mix.
#pragma once

namespace vela_server {

// Appends to path (created 0640 when missing), or standard error when empty.
// False when the file cannot be opened.
bool OpenLog(const char *path);

// One line, formatted as printf does; the newline is added.
void LogLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vela_server
