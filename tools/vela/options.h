// Command-line options of the vela commands: each command has a table of
// options, which gives both the parser and the command's --help text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vela_tool {

struct OptionSpec {
    const char *name;       // "--voice"
    const char *shortName;  // "-o", or nullptr
    const char *value;      // shown in the help ("NAME|ID"), nullptr for a switch
    const char *help;
};

struct CommandSpec {
    const char *name;
    const char *usage;    // after "vela <name> "
    const char *summary;  // one line
    const OptionSpec *options;
    size_t optionCount;
    const char *notes;  // paragraphs after the options, or nullptr
};

struct ParsedArgs {
    std::map<std::string, std::string> values;  // by long name; switches hold ""
    std::vector<std::string> positional;
    bool help = false;
    bool Has(const char *name) const { return values.count(name) > 0; }
    std::string Get(const char *name) const {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    }
};

// Parses argv[first..]; false (with a message) on an unknown option or a
// missing value. "-" alone is a positional argument.
bool ParseArgs(const CommandSpec &command, int argc, char **argv, int first, ParsedArgs *out);
void PrintHelp(const CommandSpec &command);
// An integer option in [lo, hi]; false with a message when it is not one.
bool IntOption(const ParsedArgs &args, const char *name, int lo, int hi, int *out);

}  // namespace vela_tool
