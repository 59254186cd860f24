// Where the library's log goes. The environment variable VELA_LOG (a path,
// or "stderr") overrides the LogFileName of Vela.cfg. A named file that
// cannot be opened falls back to vela.log beside the library, and when that
// directory is not writable (a system-wide install used by an ordinary
// user) to a log of the user's own, $XDG_STATE_HOME/vela/vela.log or else
// ~/.local/state/vela/vela.log, created with mode 0600. Standard error is
// used only when no file can be made.
#pragma once

#include <string>

namespace vela {

struct LogLocation {
    std::string path;          // the file to append to; empty: no log (or standard error)
    bool toStderr = false;     // VELA_LOG=stderr, or no file could be made
    bool privateFile = false;  // the user's own log: new files get mode 0600
    std::string failedPath;    // with toStderr: the last file tried, and why it failed
    int failedErrno = 0;
};

// VELA_LOG from the environment ("" when unset; ignored in a set-user-ID
// process).
std::string LogFromEnvironment();

// "$XDG_STATE_HOME/vela/vela.log" (an absolute XDG_STATE_HOME only), else
// "$HOME/.local/state/vela/vela.log"; empty when neither can be formed.
std::string UserLogPath();

// The first of `named` (when not empty), `moduleLog` and the user's own log
// that can be opened for appending (creating the user's directories with
// mode 0700 as needed).
LogLocation ChooseLogLocation(const std::string &named, const std::string &moduleLog);

}  // namespace vela
