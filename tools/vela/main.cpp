// vela: the command-line tool. "vela speak" speaks a text into a file or on
// the sound card; "vela voices", "languages", "domains" and "find" show the
// catalogue; "vela --version" prints the version. Every command takes
// --help. The library finds its voices through the LibPath4 of the Vela.cfg
// beside it unless --lib or --server says otherwise.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "error_text.h"

namespace {

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
    const char *summary;
};
constexpr Command kCommands[] = {
    {"speak", vela_tool::SpeakCommand, "speak a text into a file or on the sound card"},
    {"voices", vela_tool::VoicesCommand, "list the voices"},
    {"languages", vela_tool::LanguagesCommand, "list the languages"},
    {"domains", vela_tool::DomainsCommand, "list the domains"},
    {"find", vela_tool::FindCommand, "choose the voice that fits a language, gender, age, name, domain"},
};

void PrintUsage(FILE *to) {
    fprintf(to, "usage: vela COMMAND [OPTIONS]    (vela COMMAND --help for its options)\n       vela --version\n\n");
    for (const Command &c : kCommands) fprintf(to, "  %-10s %s\n", c.name, c.summary);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("vela %s\n", VELA_VERSION_TEXT);
        return 0;
    }
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const Command &c : kCommands)
            if (strcmp(argv[1], c.name) == 0) return c.run(argc, argv);
        vela_tool::Report(std::string("unknown command ") + argv[1]);
    }
    PrintUsage(stderr);
    return 2;
}
