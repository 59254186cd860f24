// vela speak: synthesise a text into a file (Vela_PlayToFile), onto
// standard output (a pull session) and/or on the sound device (a player),
// with the voice and settings chosen on the command line; then say on
// standard error which voice spoke and how long the audio is.
#include <dlfcn.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "audio_stream.h"
#include "commands.h"
#include "error_text.h"
#include "formats.h"
#include "interrupt.h"
#include "library.h"
#include "options.h"
#include "progress_bar.h"
#include "text_check.h"
#include "text_input.h"
#include "text_width.h"

namespace vela_tool {
namespace {

// Carries one speak command from its arguments to its exit status. The options are checked into a
// Request and the text is read before the library is opened; then a voice is chosen and the
// settings are filled in. The audio goes to a file or standard output first and then, if asked, to
// a player, each run with its own progress bar fed by text positions. Run-time failures end with
// 1, usage errors with 2, and a stop by signal with the stop status.
constexpr OptionSpec kOptions[] = {
    {"--output", "-o", "FILE", "write the audio to FILE (\"-\": standard output)"},
    {"--input", "-i", "FILE",
     "read the text from FILE (\"-\": standard input, also when no TEXT is given and standard input is not a "
     "terminal)"},
    {"--play", nullptr, nullptr, "play on the sound device"},
    {"--device", nullptr, "NAME",
     "with --play: null, capture:FILE.wav, alsa:PCM (default: $VELA_AUDIO_DEVICE, else AudioDevice of Vela.cfg, "
     "else alsa:default)"},
    {"--format", nullptr, "NAME|N", "audio format (default pcm16k; see --list-formats)"},
    {"--list-formats", nullptr, nullptr, "list the audio formats with their rate and bits"},
    {"--wav", nullptr, nullptr, "write a WAVE header (also for A-law and mu-law)"},
    {"--raw", nullptr, nullptr, "write headerless audio"},
    {"--voice", nullptr, "NAME|ID", "voice by name or ID (see vela voices)"},
    {"--lang", nullptr, "LANG", "choose a voice of this language (2052, en-US, en_US, German)"},
    {"--gender", nullptr, "GENDER",
     "choose a voice of this gender (female, male); alone, in the default voice's language"},
    {"--ssml", nullptr, nullptr, "the text is an SSML document"},
    {"--tessel", nullptr, nullptr, "the text is Tessel markup"},
    {"--tags", nullptr, nullptr, "the text carries inline tags (\\pause=500\\ ...)"},
    {"--plain", nullptr, nullptr, "the text is read as it is"},
    {"--codepage", nullptr, "N",
     "code page of the text: 65001 UTF-8 (default), 936 GBK, 950 Big5, 932, 949, 1252, 1200/1201 UTF-16LE/BE"},
    {"--pitch", nullptr, "0..9", "pitch (5 is the voice's own)"},
    {"--speed", nullptr, "0..9", "speed (5 is the voice's own)"},
    {"--volume", nullptr, "0..9", "volume (5 is the voice's own)"},
    kLibOption,
    {"--server", nullptr, "HOST:PORT", "synthesise on a server (remote mode)"},
    kTriesOption,
    {"--quiet", "-q", nullptr, "print nothing but errors (no summary, progress bar or connection attempts)"},
};

// The statuses are 128 plus the signal number: SIGINT is 2 and gives 130, SIGTERM is 15 and gives
// 143. This text has to stay in step with StopStatus.
constexpr const char *kSpeakNotes =
    "The summary line (file, duration, voice) goes to standard error. On a terminal, long texts show\n"
    "a progress bar with the time spent and left. Ctrl-C or SIGTERM stops the synthesis: a file keeps\n"
    "what was spoken with a valid header, and the exit status is 130 or 143. The library's log goes\n"
    "where VELA_LOG says (a file, or stderr), else as Vela.cfg says (see vela(1)).\n";

}  // namespace

// The option count is taken from the array, so a row added to kOptions needs no other change here.
// Speak uses this one description both to parse the arguments and to print the help.
const CommandSpec kSpeakCommand = {"speak",
                                   "[OPTIONS] [TEXT... | -i FILE | -]",
                                   "Speak a text into a file, onto standard output or on the sound card.",
                                   kOptions,
                                   sizeof kOptions / sizeof kOptions[0],
                                   kSpeakNotes};

namespace {

// The options once checked. A pitch, speed or volume of -1 means not given, and Speak then leaves
// the value of the settings alone. A tagMode of 0 means that no markup option was given.
struct Request {
    std::string output;  // "-" for standard output
    bool play = false;
    int32_t format = 0;
    uint32_t fileFormat = FILEFORMAT_DEFAULT;
    int tagMode = 0;
    int codePage = 65001;
    int pitch = -1, speed = -1, volume = -1;
    int32_t gender = -1;
    bool quiet = false;
};

// The usage checks; the exit status when the command cannot go on, or -1.
int ReadRequest(const ParsedArgs &args, Request *r) {
    r->output = args.Get("--output");
    // These paths name the process's own standard output, so they are sent through the pull
    // session like "-" and not opened as files.
    if (r->output == "/dev/stdout" || r->output == "/proc/self/fd/1" || r->output == "/dev/fd/1") r->output = "-";
    r->play = args.Has("--play");
    r->quiet = args.Has("--quiet");
    if (r->output.empty() && !r->play) {
        Report("speak: say where the speech goes: -o FILE, -o - (standard output) or --play");
        return 2;
    }
    // Reached only with --play, as an empty name without it was refused above. Otherwise an empty
    // -o beside --play would play the text and silently write nothing.
    if (args.Has("--output") && r->output.empty()) {
        Report("speak: -o wants a file name (or - for standard output)");
        return 2;
    }
    if (args.Has("--device") && !r->play) {
        Report("speak: --device names the device of --play");
        return 2;
    }
    if (args.Has("--wav") && args.Has("--raw")) {
        Report("speak: --wav and --raw exclude each other");
        return 2;
    }
    // The assignment sits inside the test, so without --format the number stays 0. A negative
    // result has to be refused here, before FormatByNumber looks it up.
    if (args.Has("--format") && (r->format = ParseFormat(args.Get("--format"))) < 0) {
        Report("speak: unknown format \"" + args.Get("--format") + "\" (see vela speak --list-formats)");
        return 2;
    }
    const Format &f = FormatByNumber(r->format);
    if (args.Has("--wav") && f.coding == Coding::Adpcm) {
        Report(std::string("speak: ") + f.name + " (Dialogic ADPCM) is written raw only; drop --wav");
        return 2;
    }
    // With neither option the default stays, and HasHeader then decides by coding: linear audio
    // gets a header, G.711 does not.
    r->fileFormat = args.Has("--wav") ? FILEFORMAT_WAV : args.Has("--raw") ? FILEFORMAT_RAW : FILEFORMAT_DEFAULT;
    constexpr struct {
        const char *option;
        int mode;
    } kTagModes[] = {{"--tags", 1}, {"--ssml", 2}, {"--plain", 3}, {"--tessel", 4}};
    int tagOptions = 0;
    // The count reveals a conflict that the mode alone would hide: --ssml with --tags sets mode 1,
    // then 2, and leaves the count at 2.
    for (const auto &t : kTagModes)
        if (args.Has(t.option)) r->tagMode = t.mode, ++tagOptions;
    if (tagOptions > 1) {
        Report("speak: give at most one of --ssml, --tessel, --tags and --plain");
        return 2;
    }
    if (args.Has("--codepage")) {
        if (!IntOption(args, "--codepage", 0, 65535, &r->codePage)) return 2;
        constexpr int kPages[] = {936, 950, 932, 949, 1252, 1200, 1201, 65001};
        if (std::find(std::begin(kPages), std::end(kPages), r->codePage) == std::end(kPages)) {
            Report("speak: code page " + std::to_string(r->codePage) +
                   " is not one of 936, 950, 932, 949, 1252, 1200, 1201, 65001");
            return 2;
        }
    }
    if (args.Has("--pitch") && !IntOption(args, "--pitch", 0, 9, &r->pitch)) return 2;
    if (args.Has("--speed") && !IntOption(args, "--speed", 0, 9, &r->speed)) return 2;
    if (args.Has("--volume") && !IntOption(args, "--volume", 0, 9, &r->volume)) return 2;
    if (args.Has("--gender") && (r->gender = ParseGender(args.Get("--gender"))) < -1) {
        Report("speak: --gender wants female, male or neutral");
        return 2;
    }
    // Status 1 and not 2, because the command line itself is right. The state at the start is what
    // counts, since a file opened later can take over a closed descriptor 1.
    if (r->output == "-" && !StartedWithDescriptor(STDOUT_FILENO)) {
        Report("speak: -o -: standard output is closed");
        return 1;
    }
    return -1;
}

std::string VoiceName(const VelaVoiceAttribute &v) { return FieldText(v.szName, sizeof v.szName); }

// The voice the options choose; false after a message.
bool ChooseVoice(const ParsedArgs &args, const Request &r, const VelaConfig &config, VelaVoiceAttribute *voice) {
    // A voice given by name or ID settles the choice, and --lang and --gender are then not looked
    // at.
    if (args.Has("--voice")) {
        if (FindVoiceByNameOrId(args.Get("--voice"), voice)) return true;
        Report("speak: no voice \"" + args.Get("--voice") + "\" (see vela voices)");
        return false;
    }
    // The voice the settings name: the default, and with --gender alone
    // the language to stay in.
    VelaVoiceAttribute configured{};
    const std::string configuredId = FieldText(config.VoiceID, sizeof config.VoiceID);
    int32_t language = -1;
    if (!args.Has("--lang")) {
        const int32_t rc = Vela_GetVoiceAttributeByID(configuredId.c_str(), &configured);
        if (!args.Has("--gender")) {
            if (rc == ERR_NONE) return *voice = configured, true;
            ReportError("speak: the default voice " + configuredId + " (VoiceID of the settings)", rc);
            return false;
        }
        // With --gender alone, failing to find the configured voice is not fatal: language stays
        // -1 and the search goes on with the gender.
        if (rc == ERR_NONE) language = configured.nLanguage;
    } else if ((language = FindLanguage(args.Get("--lang"))) < 0) {
        Report("speak: no language \"" + args.Get("--lang") + "\" (see vela languages)");
        return false;
    }
    char id[40] = {};
    uint16_t match = 0;
    if (const int32_t found = Vela_FindVoice(language, r.gender, -1, "", -1, id, &match); found != ERR_NONE) {
        ReportError("speak: no voice for that language and gender", found);
        return false;
    }
    // The search yields only an ID, so the attributes need a second call. The array is ended by
    // hand first, in case the ID fills all 40 bytes.
    id[sizeof id - 1] = '\0';
    if (const int32_t got = Vela_GetVoiceAttributeByID(id, voice); got != ERR_NONE) {
        ReportError("speak: voice " + std::string(id), got);
        return false;
    }
    return true;
}

// The voices the markup of the text speaks with, as the names the summary
// gives; empty when there is no markup or it only ever speaks with
// `chosen`.
std::vector<std::string> MarkupVoiceNames(const std::string &utf8, const VelaVoiceAttribute &chosen) {
    std::vector<std::string> names;
    for (const VoiceRequest &q : ReadMarkupVoices(utf8)) {
        // Starting from the chosen voice makes an empty request, or one whose search or lookup
        // fails, count as spoken by that voice.
        std::string name = VoiceName(chosen);
        char id[40] = {};
        uint16_t match = 0;
        VelaVoiceAttribute v{};
        const int32_t language = q.lang.empty() ? -1 : FindLanguage(q.lang);
        if (!q.Empty() && Vela_FindVoice(language, q.gender, q.age, q.name.c_str(), -1, id, &match) == ERR_NONE) {
            id[sizeof id - 1] = '\0';
            if (Vela_GetVoiceAttributeByID(id, &v) == ERR_NONE) name = VoiceName(v);
        }
        // Names are compared here because different requests can lead to one voice: if en-US and
        // en-US with female both find the same one, it is listed once.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // The empty list makes VoicesText print the chosen voice with its ID, not a list of one name.
    if (names.empty() || (names.size() == 1 && names[0] == VoiceName(chosen))) return {};
    return names;
}

std::string VoicesText(const VelaVoiceAttribute &voice, const std::vector<std::string> &markupVoices) {
    if (markupVoices.empty())
        return "voice " + VoiceName(voice) + " (" + FieldText(voice.szVoiceID, sizeof voice.szVoiceID) + ")";
    std::string t = "voices ";
    for (size_t i = 0; i < markupVoices.size(); ++i) t += (i ? ", " : "") + markupVoices[i];
    return t + " (chosen by the markup)";
}

// The header the library writes for this format and file format.
bool HasHeader(int32_t format, uint32_t fileFormat) {
    // Linear audio has a header unless raw is asked for, G.711 only when WAVE is asked for, and
    // other codings none. SpeakToStdout and HeaderBytes both rely on this answer, so a change
    // affects the stream written and the length measured.
    const Coding c = FormatByNumber(format).coding;
    if (c == Coding::Linear) return fileFormat != FILEFORMAT_RAW;
    return c == Coding::G711 && fileFormat == FILEFORMAT_WAV;
}

uint64_t HeaderBytes(int32_t format, uint32_t fileFormat) {
    if (!HasHeader(format, fileFormat)) return 0;
    // With a 16-byte format body a WAVE header takes 12 + 8 + 16 + 8 = 44 bytes; the 18-byte body
    // used for non-PCM codings makes it 46.
    return FormatByNumber(format).coding == Coding::G711 ? 46 : 44;
}

double AudioSeconds(uint64_t bytes, int32_t format) {
    return static_cast<double>(bytes) / BytesPerSecond(FormatByNumber(format));
}

// Seconds of audio in a written file: its size less the header.
double FileSeconds(const std::string &path, int32_t format, uint32_t fileFormat) {
    struct stat st;
    // The -1 stands for an unknown length, as for a pipe or a device, whose size says nothing
    // about the audio. The summary prints it as "?".
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const uint64_t size = static_cast<uint64_t>(st.st_size), header = HeaderBytes(format, fileFormat);
    // The comparison keeps the unsigned subtraction from wrapping when the file is shorter than
    // its header. At 32000 bytes a second, 64044 bytes with a 44-byte header give 2 s.
    return AudioSeconds(size > header ? size - header : 0, format);
}

std::string SignalName(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "a signal"; }

struct Progress {
    ProgressBar *bar;
};

// Progress of file synthesis and of players; a stop request makes the
// library end the synthesis at the next sentence (a file still gets its
// header).
int32_t OnNotify(uint32_t code, uint32_t param, uintptr_t user) {
    // The pointer leads to a Progress on Speak's stack. That is long enough because both calls
    // that use this callback run with PLAYMODE_SYNC.
    auto *p = reinterpret_cast<Progress *>(user);
    if (code == NOTIFY_SENTEND || code == NOTIFY_SENTBEGIN) p->bar->Update(param);
    return StopSignal() ? 0 : 1;
}

// The device a player opens, as the message about it names it.
std::string DeviceName(const ParsedArgs &args) {
    // Used for the error message only; nothing is opened here. The order follows the help of
    // --device: option, environment, settings file, built-in default.
    if (args.Has("--device")) return args.Get("--device");
    if (const char *env = getenv("VELA_AUDIO_DEVICE"); env && *env) return env;
    Dl_info info;
    // dladdr gives the path of the module holding Vela_Init, and Vela.cfg is looked for beside it.
    // For a path without a slash, npos + 1 wraps to 0 and the bare file name is left.
    if (dladdr(reinterpret_cast<void *>(&Vela_Init), &info) && info.dli_fname) {
        std::string cfg = info.dli_fname;
        cfg = cfg.substr(0, cfg.rfind('/') + 1) + "Vela.cfg";
        std::ifstream in(cfg);
        std::string line;
        while (std::getline(in, line)) {
            if (strncasecmp(line.c_str(), "AudioDevice", 11) != 0) continue;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string v = line.substr(eq + 1);
            // Trims blanks and the carriage return of a CRLF file. A value of blanks only becomes
            // empty, and the search moves on to the next line.
            v.erase(0, v.find_first_not_of(" \t"));
            v.erase(v.find_last_not_of(" \t\r") + 1);
            if (!v.empty()) return v + " (AudioDevice of " + cfg + ")";
        }
    }
    return "alsa:default";
}

// What a failure of the library's synthesis says: a markup error names
// where the text is wrong (`where`, when the tool's own reading finds it).
void ReportSynthesisError(const std::string &what, int32_t rc, const std::string &where) {
    if (rc == ERR_MARKUP) {
        Report("speak: the text's markup cannot be read" + (where.empty() ? std::string() : ": " + where) + " (" +
               ErrorText(rc) + ")");
        return;
    }
    ReportError(what, rc);
}

// Synthesis onto standard output through a pull session.
int32_t SpeakToStdout(const std::string &text, const Request &r, VelaConfig *config, ProgressBar *bar, uint64_t *bytes,
                      int *writeError) {
    uint32_t session = 0;
    int32_t bits = 0, rate = 0;
    int32_t rc = Vela_SessionStart(text.data(), &session, r.format, config, PLAYMODE_PULL, &bits, &rate);
    // Returns with *bytes and *writeError untouched, so the caller has to start both at 0.
    if (rc != ERR_NONE) return rc;
    AudioStream out(STDOUT_FILENO, r.format, HasHeader(r.format, r.fileFormat));
    *writeError = 0;
    // errno is saved at once, before later calls can change it. A nonzero value also keeps the
    // loop from starting, while the clean-up below still runs.
    if (!out.Begin()) *writeError = errno;
    for (int32_t index = 0; !*writeError; index = 1 - index) {
        void *data = nullptr;
        uint32_t length = 0;
        InsertInfo *info = nullptr;
        int32_t infoCount = 0;
        rc = Vela_SessionGetData(session, index, &data, &length, 0, &info, &infoCount);
        // Only ERR_MORETEXT keeps the loop going; any other code, success or failure, ends it and
        // becomes the result.
        if (rc != ERR_MORETEXT) break;
        if (length && !out.Write(data, length)) *writeError = errno;
        uint32_t position = 0;
        if (Vela_SessionGetReadBytes(session, &position) == ERR_NONE) bar->Update(position);
        // Looked at after the block has been written, so the audio fetched so far is kept. Setting
        // ERR_ABORTED lets Speak handle this like a stopped file synthesis.
        if (StopSignal()) {
            rc = ERR_ABORTED;
            break;
        }
    }
    Vela_SessionStop(session);
    // Also runs after a failed write, but the first error is the one reported.
    if (!out.Finish() && !*writeError) *writeError = errno;
    *bytes = out.DataBytes();
    return rc;
}

int Speak(int argc, char **argv) {
    ParsedArgs args;
    if (!ParseArgs(kSpeakCommand, argc, argv, 2, &args)) return 2;
    if (args.help) {
        PrintHelp(kSpeakCommand);
        return 0;
    }
    // Answered before ReadRequest, which would insist on an output or --play.
    if (args.Has("--list-formats")) {
        PrintFormats();
        return 0;
    }
    Request r;
    if (const int status = ReadRequest(args, &r); status >= 0) return status;
    // Read by the player when it opens the default device; set before any
    // thread runs.
    if (args.Has("--device")) setenv("VELA_AUDIO_DEVICE", args.Get("--device").c_str(), 1);
    std::string text;
    if (!ReadText(args, &text)) return 1;
    std::string utf8;
    size_t bad = 0;
    // A failed conversion only draws a warning, and the library still gets the original bytes. The
    // UTF-8 copy serves the markup checks alone.
    if (!ToUtf8(text, r.codePage, &utf8, &bad))
        Report("speak: warning: the text is not valid in code page " + std::to_string(r.codePage) + " at byte " +
               std::to_string(bad) + "; give its code page with --codepage");
    // Taken before the padding, so the bar's total counts bytes of text only.
    const size_t textBytes = text.size();
    // The library reads up to a zero unit: one, two or four zero bytes
    // end every code page's text.
    text.append(4, '\0');

    Source source;
    if (!ReadSource(args, &source)) return 2;
    // Set up before the library is opened, so that a signal during the opening can turn a failure
    // there into the stop status.
    InterruptWatch watch;
    SetLastWords(ClearProgressLine);
    Library lib(source, r.quiet);
    if (!lib.ok()) return StopSignal() ? StopStatus() : 1;
    VelaConfig config;
    if (const int32_t rc = Vela_Get(&config); rc != ERR_NONE) {
        ReportError("speak: cannot read the settings", rc);
        return 1;
    }
    VelaVoiceAttribute voice{};
    if (!ChooseVoice(args, r, config, &voice)) return 1;
    // Cleared first, so a shorter ID leaves no tail of the one read from the settings.
    memset(config.VoiceID, 0, sizeof config.VoiceID);
    memcpy(config.VoiceID, voice.szVoiceID, strnlen(voice.szVoiceID, sizeof voice.szVoiceID));
    config.nCodePage = static_cast<uint16_t>(r.codePage);
    config.nTagMode = static_cast<int16_t>(r.tagMode);
    if (r.pitch >= 0) config.nPitch = static_cast<int16_t>(r.pitch);
    if (r.speed >= 0) config.nSpeed = static_cast<int16_t>(r.speed);
    if (r.volume >= 0) config.nVolume = static_cast<int16_t>(r.volume);
    // The voices the markup switches to, for the summary; a text that looks
    // like markup but is not well formed is read as plain text when the
    // reader is chosen from the text, and the summary should not pretend.
    const bool markup = r.tagMode == 2 || r.tagMode == 4 || (r.tagMode == 0 && LooksLikeMarkup(utf8));
    // Empty for --tags and --plain, which are not checked as markup. Besides the warning it feeds
    // ReportSynthesisError, so a refusal by the library can name the place.
    const std::string markupError = markup ? MarkupError(utf8) : std::string();
    if (r.tagMode == 0 && !markupError.empty())
        Report("speak: warning: the text looks like markup but is not well formed (" + markupError +
               "); give --ssml or --tessel to have it refused, --plain to silence this");
    const std::string voices =
        VoicesText(voice, markup && markupError.empty() ? MarkupVoiceNames(utf8, voice) : std::vector<std::string>());

    // Gives the message and the status together, so each caller can return the result directly.
    // Playback passes an empty string, as it leaves no audio behind to mention.
    auto stopped = [&](const std::string &kept) {
        Report("speak: stopped by " + SignalName(StopSignal()) + (kept.empty() ? "" : "; " + kept));
        return StopStatus();
    };
    if (!r.output.empty()) {
        // A total of 0 is below the bar's threshold, which is how --quiet turns it off.
        ProgressBar bar(r.quiet ? 0 : textBytes);
        int32_t rc;
        double seconds;
        std::string where;
        if (r.output == "-") {
            uint64_t bytes = 0;
            int writeError = 0;
            rc = SpeakToStdout(text, r, &config, &bar, &bytes, &writeError);
            // Finished before anything is reported, so messages do not land on the bar's line.
            bar.Finish();
            // Tested before rc, which says nothing about the write: it is still ERR_MORETEXT when
            // a block could not be written.
            if (writeError) {
                Report(std::string("speak: cannot write to standard output: ") + strerror(writeError));
                return 1;
            }
            seconds = AudioSeconds(bytes, r.format);
            where = "standard output";
        } else {
            Progress progress{&bar};
            rc = Vela_PlayToFile(text.data(), r.output.c_str(), r.format, &config, PLAYMODE_SYNC | r.fileFormat,
                                 OnNotify, reinterpret_cast<uintptr_t>(&progress));
            bar.Finish();
            seconds = FileSeconds(r.output, r.format, r.fileFormat);
            where = r.output;
        }
        // ERR_ABORTED counts as a stop only when a signal was seen; without one it is reported as
        // a failure below.
        if (rc == ERR_ABORTED && StopSignal())
            return stopped(where + " holds the " + FormatDuration(seconds) + " spoken so far");
        if (rc != ERR_NONE) {
            ReportSynthesisError("speak: cannot write " + where, rc, markupError);
            return 1;
        }
        if (!r.quiet)
            fprintf(stderr, "%s: %s, %s\n", where.c_str(), seconds < 0 ? "?" : FormatDuration(seconds).c_str(),
                    voices.c_str());
    }
    if (r.play) {
        // A signal can arrive once the file is finished; looking here avoids opening the device
        // just to stop again.
        if (StopSignal()) return stopped("");
        // Players speak with the global settings.
        if (const int32_t rc = Vela_Set(&config); rc != ERR_NONE) {
            ReportError("speak: cannot apply the settings", rc);
            return 1;
        }
        const uint32_t player = Vela_PlayCreate();
        if (!player) {
            Report("speak: cannot create a player");
            return 1;
        }
        ProgressBar bar(r.quiet ? 0 : textBytes);
        Progress progress{&bar};
        int32_t rc = Vela_PlaySetPlay(player, 0xFFFFFFFFu, 0, OnNotify, reinterpret_cast<uintptr_t>(&progress));
        // Registered before playback starts and set back to 0 before the player is destroyed, so
        // the handle does not stay registered past the player's life.
        SetPlayerToStop(player);
        // Skipped when the set-up failed. The clean-up below runs either way, and rc still holds
        // the first error.
        if (rc == ERR_NONE) rc = Vela_PlayPlay(player, text.data(), PLAYMODE_SYNC);
        SetPlayerToStop(0);
        bar.Finish();
        Vela_PlayDestroy(player);
        if (rc == ERR_ABORTED && StopSignal()) return stopped("");
        if (rc == ERR_OPENDEVICE) {
            ReportError("speak: cannot open the sound device " + DeviceName(args), rc);
            return 1;
        }
        if (rc != ERR_NONE) {
            ReportSynthesisError("speak: cannot play on the sound device", rc, markupError);
            return 1;
        }
        if (!r.quiet) fprintf(stderr, "played with %s\n", voices.c_str());
    }
    return 0;
}

}  // namespace

int SpeakCommand(int argc, char **argv) { return Speak(argc, argv); }

}  // namespace vela_tool
