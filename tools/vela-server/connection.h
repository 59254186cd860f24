// One client connection on a worker: the greeting, then requests answered
// one by one until CMD_BYE, the client's close, the idle limit or the
// worker's shutdown. Queries are answered from the worker's library;
// CMD_TEXT streams the session's blocks.
#pragma once

#include <atomic>
#include <string>

#include "net.h"
#include "options.h"

namespace vela_server {

struct WorkerContext {
    const Options *options = nullptr;
    int nWorker = 0;  // 1-based, for the log
    std::atomic<bool> shuttingDown{false};
};

// Serves the connection to its end and logs its outcome.
void ServeConnection(Peer &peer, const std::string &name, WorkerContext &worker);

}  // namespace vela_server
