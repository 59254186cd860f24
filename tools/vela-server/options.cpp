// The option table of vela-server and its parser.
#include "options.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vela_server {
namespace {

// How the argument after an option is read; Help and Version take none and end the parse at once.
enum class Kind { Listen, Text, Int, Accept, Help, Version };

struct OptionRow {
    const char *name;
    const char *value;  // shown in the help, nullptr for a switch
    Kind kind;
    // Pointer to the Options member the number is stored in; null in rows of the other kinds.
    int Options::*number;        // Int
    std::string Options::*text;  // Text
    // Both bounds are inclusive.
    int lo, hi;                  // Int
    const char *help;
};

// The defaults live in the member initialisers of Options and are only repeated in these texts:
// 1048576 here is 1 << 20 there, so change both together. A new Int or Text option needs just a
// member and a row, with the pointer that matches its kind, since the parser dereferences it
// unchecked.
constexpr OptionRow kOptions[] = {
    {"--listen", "ADDR:PORT", Kind::Listen, nullptr, nullptr, 0, 0,
     "address and port to listen on (default 127.0.0.1:5600; port 0 picks a free one)"},
    {"--lib", "DIR", Kind::Text, nullptr, &Options::libDir, 0, 0,
     "voice directory (default: the installed one, as Vela.cfg beside the library names it)"},
    {"--workers", "N", Kind::Int, &Options::workers, nullptr, 1, 64,
     "worker processes, each with its own library instance (default 1)"},
    {"--max-connections", "N", Kind::Int, &Options::maxConnections, nullptr, 1, 100000,
     "connections admitted at once; beyond it a connection is refused (default 128)"},
    {"--max-text", "BYTES", Kind::Int, &Options::maxText, nullptr, 1, 1 << 30,
     "longest text synthesised; a longer one is refused (default 1048576)"},
    {"--max-packet", "BYTES", Kind::Int, &Options::maxPacket, nullptr, 16, 1 << 30,
     "longest request packet; a longer one closes its connection (default 4194304)"},
    {"--idle-timeout", "SECONDS", Kind::Int, &Options::idleSeconds, nullptr, 1, 86400,
     "longest wait for a request or for a stalled reader (default 60)"},
    {"--accept", "handoff|shared", Kind::Accept, nullptr, nullptr, 0, 0,
     "handoff: one acceptor passes sockets to the worker with most room (default);"
     " shared: every worker accepts on the listening socket"},
    {"--agent-port", "PORT", Kind::Int, &Options::agentPort, nullptr, 0, 65535,
     "answer a load balancer's agent check on PORT (\"up ready\", or \"drain\" after SIGQUIT; then the"
     " listening socket stays open until no connection is left)"},
    {"--log", "FILE", Kind::Text, nullptr, &Options::logFile, 0, 0,
     "append the log lines to FILE (default: standard error)"},
    {"--help", nullptr, Kind::Help, nullptr, nullptr, 0, 0, "show this help"},
    {"--version", nullptr, Kind::Version, nullptr, nullptr, 0, 0, "show the version"},
};

void PrintHelp() {
    printf(
        "usage: vela-server [OPTIONS]\n\n"
        "Serves the Vela remote protocol from the library in local mode.\n"
        "SIGTERM: sessions in progress are told of the shutdown, then the server exits.\n"
        "SIGQUIT: stop accepting, let the connections in progress finish, then exit (draining).\n\n");
    for (const OptionRow &o : kOptions) {
        char head[64];
        // Name and placeholder are joined first so that the padding below covers both and the help
        // column lines up.
        snprintf(head, sizeof head, "%s%s%s", o.name, o.value ? " " : "", o.value ? o.value : "");
        printf("  %-28s %s\n", head, o.help);
    }
}

bool ParseInt(const char *text, int lo, int hi, int *out) {
    // strtol reports overflow through errno and never clears it, so an earlier error would
    // otherwise be taken for its own.
    errno = 0;
    char *end = nullptr;
    const long v = strtol(text, &end, 10);
    // end == text catches input without digits, *end trailing characters: "12k" stops at the k and
    // is refused. The range is checked while v is still a long, so the cast below cannot cut it.
    // On failure *out keeps its value.
    if (errno != 0 || end == text || *end != '\0' || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

bool ParseListen(const char *text, Options *out) {
    const char *colon = strrchr(text, ':');
    if (!colon || colon == text) return false;
    std::string host(text, static_cast<size_t>(colon - text));
    in_addr addr;
    // Only a numeric IPv4 address passes, not a name such as localhost. The converted form is
    // dropped; Listen converts the text again.
    if (inet_pton(AF_INET, host.c_str(), &addr) != 1) return false;
    int port = 0;
    if (!ParseInt(colon + 1, 0, 65535, &port)) return false;
    // Stored only once both parts have passed, so a refused value leaves the earlier address and
    // port in place.
    out->listenHost = host;
    out->listenPort = static_cast<uint16_t>(port);
    return true;
}

}  // namespace

ParseResult ParseOptions(int argc, char **argv, Options *out) {
    // Arguments are taken left to right: a repeated option overrides the earlier one, and --help
    // wins over a mistake that follows it but not over one before it.
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        const OptionRow *row = nullptr;
        for (const OptionRow &o : kOptions)
            if (strcmp(arg, o.name) == 0) row = &o;
        if (!row) {
            fprintf(stderr, "vela-server: unknown option %s (see --help)\n", arg);
            return ParseResult::Usage;
        }
        // Help and Version must return before the value check, which would demand an argument and
        // print their null placeholder.
        if (row->kind == Kind::Help) {
            PrintHelp();
            return ParseResult::Exit0;
        }
        if (row->kind == Kind::Version) {
            printf("vela-server %s\n", VELA_VERSION_TEXT);
            return ParseResult::Exit0;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "vela-server: %s needs a value %s\n", row->name, row->value);
            return ParseResult::Usage;
        }
        // The next argument is the value whatever it looks like: "--log --help" names a file
        // called --help.
        const char *value = argv[++i];
        bool ok = true;
        switch (row->kind) {
        case Kind::Listen: ok = ParseListen(value, out); break;
        case Kind::Text:
            out->*(row->text) = value;
            // An empty value is refused because an empty string in Options already stands for the
            // default.
            ok = *value != '\0';
            break;
        case Kind::Int: ok = ParseInt(value, row->lo, row->hi, &(out->*(row->number))); break;
        case Kind::Accept:
            if (strcmp(value, "handoff") == 0)
                out->accept = AcceptMode::Handoff;
            else if (strcmp(value, "shared") == 0)
                out->accept = AcceptMode::Shared;
            else
                ok = false;
            break;
        default: break;
        }
        if (!ok) {
            // A number's error names its range; the others show the placeholder, as in "--accept
            // takes handoff|shared".
            if (row->kind == Kind::Int)
                fprintf(stderr, "vela-server: %s takes a number from %d to %d, not \"%s\"\n", row->name, row->lo,
                        row->hi, value);
            else
                fprintf(stderr, "vela-server: %s takes %s, not \"%s\"\n", row->name, row->value, value);
            return ParseResult::Usage;
        }
    }
    return ParseResult::Run;
}

}  // namespace vela_server
