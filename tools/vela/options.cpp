// Table-driven option parsing and help text.
#include "options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "error_text.h"

namespace vela_tool {

// Results are added to *out without clearing it, so the caller passes a fresh one. After a false
// return it may hold the arguments parsed before the bad one.
bool ParseArgs(const CommandSpec &command, int argc, char **argv, int first, ParsedArgs *out) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after --help, so a later unknown option still makes the call fail.
            out->help = true;
            continue;
        }
        // The size test makes "-" and an empty argument positional.
        if (arg.size() < 2 || arg[0] != '-') {
            out->positional.push_back(arg);
            continue;
        }
        std::string name = arg, value;
        bool inlineValue = false;
        const size_t eq = arg.find('=');
        // Only long options are split, and at the first '=': "--lib=/a=b" gives the value "/a=b".
        // A short form such as "-o=x" is looked up whole and not found.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec *o = nullptr;
        for (size_t k = 0; k < command.optionCount; ++k) {
            const OptionSpec &c = command.options[k];
            if (name == c.name || (c.shortName && name == c.shortName)) o = &c;
        }
        if (!o) {
            Report(std::string(command.name) + ": unknown option " + name + " (see vela " + command.name + " --help)");
            return false;
        }
        if (o->value && !inlineValue) {
            if (i + 1 >= argc) {
                Report(std::string(command.name) + ": " + o->name + " needs a value (" + o->value + ")");
                return false;
            }
            // The next argument is taken as it stands, even if it starts with '-', which is what
            // lets "-o -" name standard output. Advancing i keeps it from being parsed again as an
            // argument of its own.
            value = argv[++i];
        } else if (!o->value && inlineValue) {
            Report(std::string(command.name) + ": " + o->name + " takes no value");
            return false;
        }
        // Stored under the long name whichever form was typed, so Has and Get must be asked for
        // the long one. A repeated option overwrites the earlier value.
        out->values[o->name] = value;
    }
    return true;
}

namespace {

// "  LEFT  help text" with the help wrapped at word boundaries to fit
// 100 columns, continuation lines under the first.
void PrintWrapped(const std::string &left, const std::string &help) {
    // 29 is the width of the printed left part: two spaces, a field of 26 and one space. The two
    // must change together, and the columns line up as long as the left text fits in 26.
    constexpr size_t kIndent = 29, kWidth = 100;
    printf("  %-26s ", left.c_str());
    size_t column = kIndent;
    size_t at = 0;
    while (at < help.size()) {
        size_t end = help.find(' ', at);
        if (end == std::string::npos) end = help.size();
        const std::string word = help.substr(at, end - at);
        // The 1 is the space before the word. At column 95 a word of 4 letters ends exactly at 100
        // and stays, while one of 5 moves to the next line. The first test keeps a word too long
        // for any line from leaving an empty line before it.
        if (column > kIndent && column + 1 + word.size() > kWidth) {
            printf("\n%*s", static_cast<int>(kIndent), "");
            column = kIndent;
        } else if (column > kIndent) {
            putchar(' ');
            ++column;
        }
        fputs(word.c_str(), stdout);
        column += word.size();
        at = end + 1;
    }
    putchar('\n');
}

}  // namespace

void PrintHelp(const CommandSpec &command) {
    printf("usage: vela %s %s\n%s\n", command.name, command.usage, command.summary);
    if (command.optionCount) printf("\noptions:\n");
    for (size_t k = 0; k < command.optionCount; ++k) {
        const OptionSpec &o = command.options[k];
        // The four spaces take the place of "-o, ", so long names line up whether or not there is
        // a short one.
        std::string left = o.shortName ? std::string(o.shortName) + ", " + o.name : std::string("    ") + o.name;
        if (o.value) left += std::string(" ") + o.value;
        PrintWrapped(left, o.help);
    }
    PrintWrapped("-h, --help", "show this help");
    if (command.notes) printf("\n%s", command.notes);
}

// An option that was not given reads as empty and is reported as an error, so callers test Has
// first, as ReadSource does. *out is written only on success, which leaves the caller's default in
// place otherwise.
bool IntOption(const ParsedArgs &args, const char *name, int lo, int hi, int *out) {
    const std::string v = args.Get(name);
    char *end = nullptr;
    const long n = strtol(v.c_str(), &end, 10);
    // *end rejects trailing characters such as "5s". The comparison is made on the long value
    // before it is narrowed to int, so a huge number is refused and not cut down into the range.
    if (v.empty() || *end || n < lo || n > hi) {
        Report(std::string(name) + " wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) +
               ", not \"" + v + "\"");
        return false;
    }
    *out = static_cast<int>(n);
    return true;
}

}  // namespace vela_tool
