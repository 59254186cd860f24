// vela-server: serves the remote protocol of the Vela library from the
// library in local mode, with one or more worker processes.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "options.h"
#include "server_log.h"
#include "supervisor.h"

int main(int argc, char **argv) {
    vela_server::Options options;
    switch (vela_server::ParseOptions(argc, argv, &options)) {
    case vela_server::ParseResult::Exit0: return 0;
    case vela_server::ParseResult::Usage: return 2;
    case vela_server::ParseResult::Run: break;
    }
    if (!vela_server::OpenLog(options.logFile.c_str())) {
        fprintf(stderr, "vela-server: cannot open the log %s: %s\n", options.logFile.c_str(), strerror(errno));
        return 1;
    }
    return vela_server::RunServer(options);
}
