// The supervisor: the listening socket, the worker processes (started,
// watched, restarted when one dies), the acceptor of the handoff mode, and
// the signals that stop (SIGTERM, SIGINT) or drain (SIGQUIT) the server.
#pragma once

#include "options.h"

namespace vela_server {

// Runs the server until it is stopped or drained; the exit status.
int RunServer(const Options &options);

}  // namespace vela_server
