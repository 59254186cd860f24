// A worker process: its own library instance in local mode, one thread per
// connection. Connections come from the supervisor over the worker's
// channel (handoff) or from the shared listening socket. On the channel the
// supervisor sends 'c' with a socket or 'q' (drain); the worker answers 'd'
// for every connection that ended and, in shared mode, 'a' for every one it
// accepted, so that the supervisor knows every worker's load.
#pragma once

#include "options.h"

namespace vela_server {

// Channel messages.
constexpr char kMsgConnection = 'c';
constexpr char kMsgDrain = 'q';
constexpr char kMsgDone = 'd';
constexpr char kMsgAccepted = 'a';

// Exit status of a worker whose library did not start.
constexpr int kWorkerInitFailed = 3;

struct WorkerSetup {
    const Options *options = nullptr;
    int nWorker = 0;    // 1-based
    int channel = -1;   // the worker's end of its channel
    int listenFd = -1;  // shared mode: the listening socket, else -1
    int capacity = 0;   // connections this worker admits at once
};

// Runs the worker to its end; the exit status (0 after a shutdown or drain).
// SIGTERM, SIGINT and SIGQUIT must be blocked in the calling thread.
int RunWorker(const WorkerSetup &setup);

}  // namespace vela_server
