// The options of vela-server: one table gives the parser, the defaults and
// the --help text.
#pragma once

#include <cstdint>
#include <string>

namespace vela_server {

// How accepted connections reach the workers.
enum class AcceptMode {
    Handoff,  // the supervisor accepts and passes each socket to the worker with most room
    Shared,   // every worker accepts on the one listening socket
};

struct Options {
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 5600;
    std::string libDir;  // empty: the installed voice directory (Vela_Init(NULL))
    int workers = 1;
    int maxConnections = 128;  // admitted at once, all workers together
    int maxText = 1 << 20;     // bytes of one text
    int maxPacket = 4 << 20;   // m_dwLen of a CMD_TEXT; longer closes the connection
    int idleSeconds = 60;      // a request, or progress of a send, awaited at most this long
    AcceptMode accept = AcceptMode::Handoff;
    int agentPort = -1;   // -1: none; the load balancer's agent check (drain state)
    std::string logFile;  // empty: standard error
};

enum class ParseResult { Run, Exit0, Usage };

// Parses argv; Exit0 after --help or --version (printed), Usage after an
// error (message printed on standard error).
ParseResult ParseOptions(int argc, char **argv, Options *out);

}  // namespace vela_server
