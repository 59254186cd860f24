// Roff for the manual page: one section per command with its options.
#include "man_page.h"

#include <cstdio>
#include <string>

#include "commands.h"
#include "formats.h"

namespace vela_tool {
namespace {

// Escapes text for roff: backslashes, minus signs, and a leading dot or
// quote that would read as a request.
std::string Roff(const std::string &text) {
    std::string out;
    // True at first because the text may be placed at the start of an output line, as the usage
    // and summary are.
    bool lineStart = true;
    for (char c : text) {
        // "\&" is a zero-width character in roff. It stops a leading dot or quote from being taken
        // as a request and prints nothing, so ".cfg" at a line start shows as ".cfg". Where the
        // text lands in the middle of a line it does no harm.
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
        // Text of several lines, such as a command's notes, needs the same protection after each
        // newline.
        lineStart = c == '\n';
    }
    return out;
}

void PrintCommand(const CommandSpec &c) {
    printf(".SS \"vela %s\"\n.B vela %s\n%s\n.PP\n%s\n", c.name, c.name, Roff(c.usage).c_str(),
           Roff(c.summary).c_str());
    for (size_t k = 0; k < c.optionCount; ++k) {
        const OptionSpec &o = c.options[k];
        // Only the option text goes through Roff. The font changes are added outside it, because
        // Roff would turn their backslashes into visible ones. --lib with the value DIR becomes
        // "\fB\-\-lib\fR \fIDIR\fR".
        std::string left = "\\fB" + Roff(o.shortName ? std::string(o.shortName) + ", " + o.name : o.name) + "\\fR";
        if (o.value) left += " \\fI" + Roff(o.value) + "\\fR";
        printf(".TP\n%s\n%s\n", left.c_str(), Roff(o.help).c_str());
    }
    // ParseArgs handles --help and -h itself before it searches the table, so their entry is
    // written by hand.
    printf(".TP\n\\fB\\-h, \\-\\-help\\fR\nshow the command's options\n");
    // No newline is added after the notes, so they must end with one. Otherwise the next request
    // would not begin a line and roff would print it as text.
    if (c.notes) printf(".PP\n%s", Roff(c.notes).c_str());
}

}  // namespace

void PrintManPage() {
    printf(".TH VELA 1 \"\" \"vela %s\" \"User Commands\"\n", VELA_VERSION_TEXT);
    // Tools such as whatis and apropos read the "name \- description" form of this section, so it
    // should stay on one line.
    printf(".SH NAME\nvela \\- speak text with the Vela text-to-speech library, list its voices\n");
    printf(".SH SYNOPSIS\n");
    // The same list of commands appears again under COMMANDS. A new command has to be added to
    // both, and to the table in main.cpp.
    for (const CommandSpec *c : {&kSpeakCommand, &kVoicesCommand, &kLanguagesCommand, &kDomainsCommand, &kFindCommand})
        printf(".B vela %s\n%s\n.br\n", c->name, Roff(c->usage).c_str());
    printf(".B vela \\-\\-version\n");
    // The literal sections from here on do not pass through Roff, so minus signs and backslashes
    // in them are escaped by hand.
    printf(
        ".SH DESCRIPTION\n"
        "\\fBvela\\fR speaks a text into a WAVE or raw audio file, onto standard output or on the sound card "
        "with the voices of \\fIlibVela_ML.so\\fR, and lists the voices, languages and domains of a voice "
        "directory or of a synthesis server. The library finds its voices through the \\fBLibPath4\\fR of the "
        "\\fIVela.cfg\\fR beside it unless \\fB\\-\\-lib\\fR or \\fB\\-\\-server\\fR says otherwise.\n");
    printf(".SH COMMANDS\n");
    for (const CommandSpec *c : {&kSpeakCommand, &kVoicesCommand, &kLanguagesCommand, &kDomainsCommand, &kFindCommand})
        PrintCommand(*c);
    // ".nf" turns off line filling, which keeps one format per line and preserves the padding. The
    // ".fi" after the loop turns filling on again.
    printf(".SH FORMATS\nNames are matched without regard to case.\n.PP\n.nf\n");
    for (int32_t i = 0; i < kFormatCount; ++i) {
        const Format &f = FormatByNumber(i);
        printf("%-3d %-10s %5u Hz %2u bits  %s\n", i, f.name, f.rate, f.bits, Roff(f.describe).c_str());
    }
    // Like the alias line in PrintFormats, this is fixed text and does not follow kAliases by
    // itself.
    printf(".fi\n.PP\nAliases: pcm (pcm16k), ulaw, mulaw, u\\-law, alaw, a\\-law, vox (vox8k).\n");
    printf(
        ".SH DEVICES\n"
        ".TP\n\\fBnull\\fR\nno sound; audio is consumed at real-time pace\n"
        ".TP\n\\fBcapture:\\fR\\fIFILE.wav\\fR\nas null, and what is played is written to a WAVE file\n"
        ".TP\n\\fBalsa:\\fR\\fIPCM\\fR\nany ALSA PCM, e.g. alsa:default, alsa:hw:0,0\n");
    printf(
        ".SH ENVIRONMENT\n"
        ".TP\n\\fBVELA_AUDIO_DEVICE\\fR\nthe device of \\fB\\-\\-play\\fR when \\fB\\-\\-device\\fR is not "
        "given\n"
        ".TP\n\\fBVELA_LOG\\fR\nthe library's log file, or \\fBstderr\\fR; overrides LogFileName of "
        "Vela.cfg\n"
        ".TP\n\\fBXDG_STATE_HOME\\fR\nwhere the log goes (vela/vela.log) when the library's directory is not "
        "writable; else ~/.local/state/vela/vela.log\n");
    // The signal statuses come from StopStatus: 128 + 2 for SIGINT and 128 + 15 for SIGTERM.
    printf(
        ".SH EXIT STATUS\n0 on success, 1 on a failure (the message names the error code), 2 on a usage "
        "error, 130 after SIGINT and 143 after SIGTERM.\n");
    printf(
        ".SH EXAMPLES\n.nf\n"
        "vela speak \\-o hello.wav \"Hello, and welcome.\"\n"
        "vela speak \\-o \\- \"Hello\" | aplay\n"
        "echo \"Guten Tag\" | vela speak \\-\\-lang de\\-DE \\-\\-play\n"
        "vela speak \\-\\-ssml \\-i page.ssml \\-\\-format ulaw \\-\\-wav \\-o page.wav\n"
        ".fi\n");
}

}  // namespace vela_tool
