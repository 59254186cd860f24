// vela: the command-line tool. "vela speak" speaks a text into a file, onto
// standard output or on the sound card; "vela voices", "languages",
// "domains" and "find" show the catalogue; "vela --version" prints the
// version and "vela --man" the manual page. Every command takes --help. The
// library finds its voices through the LibPath4 of the Vela.cfg beside it
// unless --lib or --server says otherwise.
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "man_page.h"
#include "text_input.h"

namespace {

struct Command {
    const vela_tool::CommandSpec *table;
    int (*run)(int argc, char **argv);
};
constexpr Command kCommands[] = {
    {&vela_tool::kSpeakCommand, vela_tool::SpeakCommand},
    {&vela_tool::kVoicesCommand, vela_tool::VoicesCommand},
    {&vela_tool::kLanguagesCommand, vela_tool::LanguagesCommand},
    {&vela_tool::kDomainsCommand, vela_tool::DomainsCommand},
    {&vela_tool::kFindCommand, vela_tool::FindCommand},
};

void PrintUsage(FILE *to) {
    fprintf(to,
            "usage: vela COMMAND [OPTIONS]    (vela COMMAND --help for its options)\n"
            "       vela --version | --man\n\n");
    for (const Command &c : kCommands) fprintf(to, "  %-10s %s\n", c.table->name, c.table->summary);
}

// No exception leaves a command: the message says what went wrong.
int Run(const Command &c, int argc, char **argv) {
    try {
        return c.run(argc, argv);
    } catch (const std::bad_alloc &) {
        vela_tool::Report(std::string(c.table->name) + ": out of memory");
    } catch (const std::exception &e) {
        vela_tool::Report(std::string(c.table->name) + ": " + e.what());
    } catch (...) {
        vela_tool::Report(std::string(c.table->name) + ": unexpected failure");
    }
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    vela_tool::GuardStandardDescriptors();
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("vela %s\n", VELA_VERSION_TEXT);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--man") == 0) {
        vela_tool::PrintManPage();
        return 0;
    }
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const Command &c : kCommands)
            if (strcmp(argv[1], c.table->name) == 0) return Run(c, argc, argv);
        vela_tool::Report(std::string("unknown command ") + argv[1]);
    }
    PrintUsage(stderr);
    return 2;
}
