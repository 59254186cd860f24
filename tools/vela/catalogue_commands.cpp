// vela voices, languages, domains and find: the catalogue of a voice
// directory or of a server.
#include <cstdio>
#include <cstring>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "library.h"
#include "options.h"
#include "text_width.h"

namespace vela_tool {
namespace {

constexpr OptionSpec kSourceOptions[] = {
    kLibOption,
    {"--server", nullptr, "HOST:PORT", "ask a synthesis server instead"},
    kTriesOption,
};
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

}  // namespace

constexpr const char *kSourceUsage = "[--lib DIR | --server HOST:PORT [--tries N]]";
const CommandSpec kVoicesCommand = {"voices", kSourceUsage, "List the voices.", kSourceOptions, 3, nullptr};
const CommandSpec kLanguagesCommand = {"languages", kSourceUsage, "List the languages.", kSourceOptions, 3, nullptr};
const CommandSpec kDomainsCommand = {"domains", kSourceUsage, "List the domains.", kSourceOptions, 3, nullptr};
const CommandSpec kFindCommand = {"find",
                                  "[--lang LANG] [--gender G] [--age N] [--name NAME] [--domain N]",
                                  "Choose the voice that fits best and print it (with no option: the default voice).",
                                  kFindOptions,
                                  8,
                                  nullptr};

namespace {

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

void PrintVoice(const VelaVoiceAttribute &a) {
    printf("%s %s  language %-5d %-7s\n", PadToWidth(FieldText(a.szName, sizeof a.szName), 20).c_str(),
           FieldText(a.szVoiceID, sizeof a.szVoiceID).c_str(), a.nLanguage, GenderName(a.nGender));
}

}  // namespace

int VoicesCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kVoicesCommand, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    const int32_t reported = Vela_GetVoiceCount();
    if (!CountOk(reported, "voices", args)) return 1;
    const int32_t count = ListedCount(reported, "voices");
    printf("%d voice%s\n", reported, reported == 1 ? "" : "s");
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaVoiceAttribute a;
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
    if (int rc = Prepare(kLanguagesCommand, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    const int32_t reported = Vela_GetLangCount();
    if (!CountOk(reported, "languages", args)) return 1;
    const int32_t count = ListedCount(reported, "languages");
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaLanguageAttribute a;
        if (const int32_t rc = Vela_GetLangAttribute(i, &a); rc != ERR_NONE) {
            ReportError("language " + std::to_string(i), rc);
            status = 1;
            continue;
        }
        printf("%-6d %s %s %s\n", a.nValue, PadToWidth(FieldText(a.szEnglishName, sizeof a.szEnglishName), 20).c_str(),
               PadToWidth(FieldText(a.szName, sizeof a.szName), 24).c_str(),
               FieldText(a.szXMLLang, sizeof a.szXMLLang).c_str());
    }
    return status;
}

int DomainsCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kDomainsCommand, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    const int32_t reported = Vela_GetDomainCount();
    if (!CountOk(reported, "domains", args)) return 1;
    const int32_t count = ListedCount(reported, "domains");
    int status = 0;
    for (int32_t i = 0; i < count; ++i) {
        VelaDomainAttribute a;
        if (const int32_t rc = Vela_GetDomainAttribute(i, &a); rc != ERR_NONE) {
            ReportError("domain " + std::to_string(i), rc);
            status = 1;
            continue;
        }
        printf("%-3d %s %s\n", a.nValue, PadToWidth(FieldText(a.szEnglishName, sizeof a.szEnglishName), 20).c_str(),
               FieldText(a.szName, sizeof a.szName).c_str());
    }
    return status;
}

int FindCommand(int argc, char **argv) {
    ParsedArgs args;
    Source source;
    if (int rc = Prepare(kFindCommand, argc, argv, &args, &source); rc >= 0) return rc;
    Library lib(source);
    if (!lib.ok()) return 1;
    int32_t language = -1, gender = -1;
    int age = -1, domain = -1;
    if (args.Has("--lang") && (language = FindLanguage(args.Get("--lang"))) < 0) {
        Report("find: no language \"" + args.Get("--lang") + "\" (see vela languages)");
        return 1;
    }
    if (args.Has("--gender") && (gender = ParseGender(args.Get("--gender"))) < -1) {
        Report("find: --gender wants female, male or neutral");
        return 2;
    }
    if (args.Has("--age") && !IntOption(args, "--age", 0, 4, &age)) return 2;
    if (args.Has("--domain") && !IntOption(args, "--domain", 0, 31, &domain)) return 2;
    char id[40] = {};
    const bool anyCriterion =
        args.Has("--lang") || args.Has("--gender") || args.Has("--age") || args.Has("--name") || args.Has("--domain");
    if (!anyCriterion) {
        // Nothing asked for: the voice the settings name is the one chosen.
        VelaConfig config;
        if (const int32_t rc = Vela_Get(&config); rc != ERR_NONE) {
            ReportError("find: cannot read the settings", rc);
            return 1;
        }
        memcpy(id, config.VoiceID, sizeof config.VoiceID);
    } else {
        uint16_t match = 0;
        const std::string name = args.Get("--name");
        const int32_t rc = Vela_FindVoice(language, gender, age, name.c_str(), domain, id, &match);
        if (rc != ERR_NONE) {
            ReportError("find", rc);
            return 1;
        }
    }
    id[sizeof id - 1] = '\0';
    VelaVoiceAttribute a;
    if (const int32_t r = Vela_GetVoiceAttributeByID(id, &a); r != ERR_NONE) {
        ReportError("voice " + std::string(id), r);
        return 1;
    }
    PrintVoice(a);
    return 0;
}

}  // namespace vela_tool
