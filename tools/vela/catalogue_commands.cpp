// vela voices, languages, domains and find: the catalogue of a voice
// directory or of a server.
#include <cstdio>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "library.h"
#include "options.h"

namespace vela_tool {
namespace {

// Four commands query the voice catalogue through one sequence: Prepare parses the arguments and
// fills a Source, a Library object starts the library from it, and the catalogue calls run while
// that object lives, since its destructor ends the library. The three listing commands ask for a
// count, then fetch entries by index from 0 and print a line for each one they can read.
// FindCommand instead turns the typed criteria into numbers, lets Vela_FindVoice pick one ID and
// prints that voice. Results go to standard output and messages to standard error.
constexpr OptionSpec kSourceOptions[] = {
    kLibOption,
    {"--server", nullptr, "HOST:PORT", "ask a synthesis server instead"},
    kTriesOption,
};
// The 3 is the length of kSourceOptions. ParseArgs and PrintHelp walk the table by this count, so
// it has to change together with the table.
constexpr CommandSpec kVoices = {"voices", "[--lib DIR | --server HOST:PORT [--tries N]]", "List the voices.",
                                 kSourceOptions, 3};
constexpr CommandSpec kLanguages = {"languages", "[--lib DIR | --server HOST:PORT [--tries N]]", "List the languages.",
                                    kSourceOptions, 3};
constexpr CommandSpec kDomains = {"domains", "[--lib DIR | --server HOST:PORT [--tries N]]", "List the domains.",
                                  kSourceOptions, 3};
constexpr OptionSpec kFindOptions[] = {
    kLibOption,
    {"--server", nullptr, "HOST:PORT", "ask a synthesis server instead"},
    kTriesOption,
    {"--lang", nullptr, "LANG", "language value, tag or English name (2052, en-US, German)"},
    {"--gender", nullptr, "GENDER", "female, male or neutral"},
    {"--age", nullptr, "0..4", "baby, child, young, adult, old"},
    {"--name", nullptr, "NAME", "preferred voice name"},
    {"--domain", nullptr, "N", "domain value 0..31"},
};
// The 8 counts the rows of kFindOptions; a row added without raising it would be neither parsed
// nor shown in the help.
constexpr CommandSpec kFind = {"find", "[--lang LANG] [--gender G] [--age N] [--name NAME] [--domain N]",
                               "Choose the voice that fits best and print it.", kFindOptions, 8};

// Parses the arguments and where the voices come from; the status to exit
// with when the command cannot go on, or -1 when it can.
int Prepare(const CommandSpec &command, int argc, char **argv, ParsedArgs *args, Source *source) {
    // Parsing starts at index 2: argv[0] is the program and argv[1] the command name that main
    // matched.
    if (!ParseArgs(command, argc, argv, 2, args)) return 2;
    // Help is tested before stray arguments, so "vela voices --help extra" still prints the help
    // and exits with 0.
    if (args->help) {
        PrintHelp(command);
        return 0;
    }
    if (!args->positional.empty()) {
        Report(std::string(command.name) + ": unexpected argument " + args->positional[0]);
        return 2;
    }
    // The go-ahead is -1 because 0 already means a finished --help; callers therefore leave on rc
    // >= 0.
    return ReadSource(*args, source) ? -1 : 2;
}

// A count below 0 is the library's answer when a server could not be asked.
bool CountOk(int32_t count, const char *what, const ParsedArgs &args) {
    if (count >= 0) return true;
    Report(std::string("cannot count the ") + what +
           (args.Has("--server") ? " (the server " + args.Get("--server") + " did not answer)" : std::string()));
    return false;
}

// The precisions cap how many bytes printf reads from the fixed-size fields, 32 for the name and
// 36 for the ID, so a field filled to its end is not read past. The 20 is only a padding width: a
// longer name is printed in full up to 32 bytes and pushes the rest of the line right.
void PrintVoice(const VelaVoiceAttribute &a) {
    printf("%-20.32s %.36s  language %-5d %-7s\n", a.szName, a.szVoiceID, a.nLanguage, GenderName(a.nGender));
}

}  // namespace

int VoicesCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kVoices, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    // The constructor has already printed the reason. A malformed --server value is also found
    // there, so it exits with 1 and not with 2.
    if (!lib.ok()) return 1;
    const int32_t count = Vela_GetVoiceCount();
    if (!CountOk(count, "voices", args)) return 1;
    printf("%d voice%s\n", count, count == 1 ? "" : "s");
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaVoiceAttribute a;
        // An entry that cannot be read is reported and skipped. The others are still listed, but
        // the exit status becomes 1 so that a script notices the gap.
        if (const int32_t rc = Vela_GetVoiceAttribute(i, &a); rc != ERR_NONE) {
            ReportError("voice " + std::to_string(i), rc);
            status = 1;
            continue;
        }
        PrintVoice(a);
    }
    return status;
}

int LanguagesCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kLanguages, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    const int32_t count = Vela_GetLangCount();
    // A count of 0 passes: nothing is printed and the status is 0.
    if (!CountOk(count, "languages", args)) return 1;
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaLanguageAttribute a;
        if (const int32_t rc = Vela_GetLangAttribute(i, &a); rc != ERR_NONE) {
            ReportError("language " + std::to_string(i), rc);
            status = 1;
            continue;
        }
        // The tag field comes last and is printed whole. It can hold several tags separated by
        // semicolons, which FindLanguage takes apart.
        printf("%-6d %-20.32s %-24.32s %.255s\n", a.nValue, a.szEnglishName, a.szName, a.szXMLLang);
    }
    return status;
}

int DomainsCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kDomains, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    const int32_t count = Vela_GetDomainCount();
    if (!CountOk(count, "domains", args)) return 1;
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaDomainAttribute a;
        if (const int32_t rc = Vela_GetDomainAttribute(i, &a); rc != ERR_NONE) {
            ReportError("domain " + std::to_string(i), rc);
            status = 1;
            continue;
        }
        // The first column is the domain's own value, not the loop index i.
        printf("%-3d %-20.32s %.32s\n", a.nValue, a.szEnglishName, a.szName);
    }
    return status;
}

int FindCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kFind, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    // -1 marks a criterion the user left out and is passed to Vela_FindVoice as it stands.
    int32_t language = -1, gender = -1;
    int age = -1, domain = -1;
    // FindLanguage searches the catalogue, so this has to come after the library has started. A
    // miss gives status 1, as the option was well formed but the catalogue has no such language.
    if (args.Has("--lang") && (language = FindLanguage(args.Get("--lang"))) < 0) {
        Report("find: no language \"" + args.Get("--lang") + "\" (see vela languages)");
        return 1;
    }
    // ParseGender answers -2 for an unknown word, hence the test against -1, the value for an
    // absent option.
    if (args.Has("--gender") && (gender = ParseGender(args.Get("--gender"))) < -1) {
        Report("find: --gender wants female, male or neutral");
        return 2;
    }
    if (args.Has("--age") && !IntOption(args, "--age", 0, 4, &age)) return 2;
    if (args.Has("--domain") && !IntOption(args, "--domain", 0, 31, &domain)) return 2;
    // Room for the 36 characters of an ID and its closing zero.
    char id[40] = {};
    uint16_t match = 0;
    const std::string name = args.Get("--name");
    const int32_t rc = Vela_FindVoice(language, gender, age, name.c_str(), domain, id, &match);
    if (rc != ERR_NONE) {
        ReportError("find", rc);
        return 1;
    }
    VelaVoiceAttribute a;
    // The search yields only an ID, so the attributes to print take a second query.
    if (const int32_t r = Vela_GetVoiceAttributeByID(id, &a); r != ERR_NONE) {
        ReportError("voice " + std::string(id), r);
        return 1;
    }
    PrintVoice(a);
    return 0;
}

}  // namespace vela_tool
