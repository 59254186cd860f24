// vela speak: synthesise a text into a file (Vela_PlayToFile) and/or on the
// default sound device (a player), with the voice and settings chosen on the
// command line; then print the voice used and the duration of the file.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "commands.h"
#include "error_text.h"
#include "library.h"
#include "options.h"
#include "progress_bar.h"

namespace vela_tool {
namespace {

// Speaks one text into a file, on the sound device or both, with one VelaConfig serving both.
// SpeakCommand checks the output, format, markup and number options before it reads the text and
// starts the library, so a mistake there costs no connection. It then settles the voice, writes
// the choices over the settings from Vela_Get, and either passes the result to Vela_PlayToFile or
// applies it with Vela_Set before a player speaks. Both runs are synchronous and move the progress
// bar through OnNotify.
constexpr OptionSpec kOptions[] = {
    {"--output", "-o", "FILE", "write the audio to FILE"},
    {"--input", "-i", "FILE", "read the text from FILE (\"-\": standard input)"},
    {"--play", nullptr, nullptr, "play on the default sound device"},
    {"--format", nullptr, "NAME|N", "audio format (default pcm16k; see below)"},
    {"--wav", nullptr, nullptr, "write a WAVE header (also for A-law and mu-law)"},
    {"--raw", nullptr, nullptr, "write headerless audio"},
    {"--voice", nullptr, "NAME|ID", "voice by name or ID (see vela voices)"},
    {"--lang", nullptr, "LANG", "choose a voice of this language (2052, en-US, German)"},
    {"--gender", nullptr, "GENDER", "choose a voice of this gender (female, male)"},
    {"--ssml", nullptr, nullptr, "the text is an SSML document"},
    {"--tessel", nullptr, nullptr, "the text is Tessel markup"},
    {"--tags", nullptr, nullptr, "the text carries inline tags (\\pause=500\\ ...)"},
    {"--plain", nullptr, nullptr, "the text is read as it is"},
    {"--codepage", nullptr, "N", "code page of the text (default 65001, UTF-8)"},
    {"--pitch", nullptr, "0..9", "pitch (5 is the voice's own)"},
    {"--speed", nullptr, "0..9", "speed (5 is the voice's own)"},
    {"--volume", nullptr, "0..9", "volume (5 is the voice's own)"},
    kLibOption,
    {"--server", nullptr, "HOST:PORT", "synthesise on a server (remote mode)"},
    kTriesOption,
    {"--quiet", "-q", nullptr, "print nothing on success"},
};
// The option count is computed from the table, so rows can be added without touching this.
constexpr CommandSpec kSpeak = {"speak", "[OPTIONS] [TEXT... | -i FILE | -]",
                                "Speak a text into a file or on the sound card.", kOptions,
                                sizeof kOptions / sizeof kOptions[0]};

struct Format {
    const char *name;
    // FileSeconds divides by this. For pcm16-11k it is 11025 samples of 2 bytes, 22050.
    uint32_t bytesPerSecond;
    bool linear;  // linear PCM: a WAVE header by default
    // A-law and mu-law: they get a header only when --wav asks for one.
    bool g711;
};
// Indexed by the format number.
constexpr Format kFormats[] = {
    {"default", 32000, true, false},  {"vox6k", 3000, false, false},     {"vox8k", 4000, false, false},
    {"alaw", 8000, false, true},      {"ulaw", 8000, false, true},       {"pcm8-8k", 8000, true, false},
    {"pcm16-8k", 16000, true, false}, {"pcm8-16k", 16000, true, false},  {"pcm16k", 32000, true, false},
    {"pcm8-11k", 11025, true, false}, {"pcm16-11k", 22050, true, false},
};
// Follows the table's length. A row's position is the number handed to the library, so rows must
// not be reordered.
constexpr int32_t kFormatCount = sizeof kFormats / sizeof kFormats[0];

// Texts longer than this are not read into memory.
constexpr size_t kMaxText = 64u << 20;

// False when the text exceeds 64 << 20 = 67108864 bytes; exactly that many still pass.
bool ReadAll(std::istream &in, std::string *out) {
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out->size() <= kMaxText;
}

// Fills *text from a file, standard input or the words of the command line; it must be empty on
// entry, because the words are appended. False comes with a message already printed.
bool ReadText(const ParsedArgs &args, std::string *text) {
    std::string input = args.Get("--input");
    // A dash means standard input only as the sole argument; in "vela speak a - b" it is an
    // ordinary word of the text.
    if (!args.Has("--input") && args.positional.size() == 1 && args.positional[0] == "-") input = "-";
    if (!input.empty()) {
        // A lone "-" beside -i is tolerated, and the -i source is the one read.
        if (!args.positional.empty() && !(args.positional.size() == 1 && args.positional[0] == "-")) {
            Report("speak: give the text either as arguments or with -i, not both");
            return false;
        }
        if (input == "-") {
            if (!ReadAll(std::cin, text)) return Report("speak: the text on standard input is too long"), false;
            return true;
        }
        std::ifstream f(input, std::ios::binary);
        // The comma operator prints the message and then yields false as the return value.
        if (!f) return Report("speak: cannot open " + input + ": " + strerror(errno)), false;
        if (!ReadAll(f, text)) return Report("speak: " + input + " is too long"), false;
        return true;
    }
    if (args.positional.empty()) {
        Report("speak: no text (give TEXT, -i FILE or - for standard input)");
        return false;
    }
    // Joins the words with single blanks, so the arguments Hello and world become "Hello world",
    // the same as one quoted argument.
    for (const std::string &p : args.positional) *text += (text->empty() ? "" : " ") + p;
    return true;
}

// Accepts the exact name or the plain decimal number: "pcm16k" and "8" both give 8. Case counts,
// and "08" matches nothing.
int32_t ParseFormat(const std::string &v) {
    for (int32_t i = 0; i < kFormatCount; ++i)
        if (v == kFormats[i].name || v == std::to_string(i)) return i;
    return -1;
}

// Reaches OnNotify as an integer, so the object must outlive the playing call; the synchronous
// calls in SpeakCommand ensure that.
struct Progress {
    ProgressBar *bar;
    uint64_t total = 0;
};

// Called by the library during synthesis. At the start and end of a sentence the parameter is
// taken as the number of text bytes done; other codes leave the bar alone.
int32_t OnNotify(uint32_t code, uint32_t param, uintptr_t user) {
    auto *p = reinterpret_cast<Progress *>(user);
    if (code == NOTIFY_SENTEND || code == NOTIFY_SENTBEGIN) p->bar->Update(param);
    return 1;
}

// Seconds of audio in a written file: its size less the header, at the
// format's byte rate.
double FileSeconds(const std::string &path, int32_t format, uint32_t fileFormat) {
    struct stat st;
    // -1 tells a file that cannot be examined from an empty one, which gives 0.
    if (stat(path.c_str(), &st) != 0) return -1;
    const Format &f = kFormats[format];
    uint64_t header = 0;
    // Linear formats carry a 44-byte header unless --raw was given. A pcm16k file of 64044 bytes
    // is thus 64000 / 32000 = 2.00 seconds.
    if (f.linear && fileFormat != FILEFORMAT_RAW) header = 44;
    if (f.g711 && fileFormat == FILEFORMAT_WAV) header = 46;
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // The sizes are unsigned, so a file no longer than its header must be caught before the
    // subtraction, which would wrap round to a huge length.
    return size > header ? static_cast<double>(size - header) / f.bytesPerSecond : 0.0;
}

void PrintFormats() {
    printf("\nformats:");
    for (int32_t i = 0; i < kFormatCount; ++i)
        printf(" %d %s%s", i, kFormats[i].name, i + 1 < kFormatCount ? "," : "\n");
}

}  // namespace

int SpeakCommand(int argc, char **argv) {
    ParsedArgs args;
    if (!ParseArgs(kSpeak, argc, argv, 2, &args)) return 2;
    if (args.help) {
        PrintHelp(kSpeak);
        PrintFormats();
        return 0;
    }
    const std::string output = args.Get("--output");
    const bool play = args.Has("--play");
    // An empty name, as in "--output=", counts as no output file.
    if (output.empty() && !play) {
        Report("speak: say where the speech goes: -o FILE or --play");
        return 2;
    }
    if (args.Has("--wav") && args.Has("--raw")) {
        Report("speak: --wav and --raw exclude each other");
        return 2;
    }
    // Format 0 is the table's "default" row, used when --format is absent.
    int32_t format = 0;
    if (args.Has("--format") && (format = ParseFormat(args.Get("--format"))) < 0) {
        Report("speak: unknown format \"" + args.Get("--format") + "\" (see vela speak --help)");
        return 2;
    }
    const uint32_t fileFormat = args.Has("--wav")   ? FILEFORMAT_WAV
                                : args.Has("--raw") ? FILEFORMAT_RAW
                                                    : FILEFORMAT_DEFAULT;
    int tagMode = 0, tagOptions = 0;
    constexpr struct {
        const char *option;
        int mode;
    } kTagModes[] = {{"--tags", 1}, {"--ssml", 2}, {"--plain", 3}, {"--tessel", 4}};
    // Counts the markup options while noting the mode, so that two of them are refused below
    // instead of the later row winning. With none given the mode stays 0.
    for (const auto &t : kTagModes)
        if (args.Has(t.option)) tagMode = t.mode, ++tagOptions;
    if (tagOptions > 1) {
        Report("speak: give at most one of --ssml, --tessel, --tags and --plain");
        return 2;
    }
    int codePage = 65001, pitch = -1, speed = -1, volume = -1;
    if (args.Has("--codepage")) {
        // The range check comes first and guarantees that the page fits the 16-bit field it is
        // stored in later; the list then narrows it to the accepted pages.
        if (!IntOption(args, "--codepage", 0, 65535, &codePage)) return 2;
        constexpr int kPages[] = {936, 950, 932, 949, 1252, 1200, 1201, 65001};
        if (std::find(std::begin(kPages), std::end(kPages), codePage) == std::end(kPages)) {
            Report("speak: code page " + std::to_string(codePage) +
                   " is not one of 936, 950, 932, 949, 1252, 1200, 1201, 65001");
            return 2;
        }
    }
    if (args.Has("--pitch") && !IntOption(args, "--pitch", 0, 9, &pitch)) return 2;
    if (args.Has("--speed") && !IntOption(args, "--speed", 0, 9, &speed)) return 2;
    if (args.Has("--volume") && !IntOption(args, "--volume", 0, 9, &volume)) return 2;
    int32_t gender = -1;
    // Only -2, an unknown word, is below -1; an absent option leaves -1 and is no error.
    if (args.Has("--gender") && (gender = ParseGender(args.Get("--gender"))) < -1) {
        Report("speak: --gender wants female, male or neutral");
        return 2;
    }
    std::string text;
    // A text that cannot be had gives status 1, whether the file is missing or no text was given
    // at all.
    if (!ReadText(args, &text)) return 1;
    // The library reads up to a zero unit: one, two or four zero bytes
    // end every code page's text.
    text.append(4, '\0');

    Source source;
    if (!ReadSource(args, &source)) return 2;
    Library lib(source);
    if (!lib.ok()) return 1;
    // Starting from the library's own settings means that pitch, speed and volume keep their
    // configured values when no option names them.
    VelaConfig config;
    if (const int32_t rc = Vela_Get(&config); rc != ERR_NONE) {
        ReportError("speak: cannot read the settings", rc);
        return 1;
    }
    VelaVoiceAttribute voice{};
    // The voice is settled in this order: --voice, then a search by --lang and --gender, then the
    // configured default. With --voice the other two have no effect on the choice.
    if (args.Has("--voice")) {
        if (!FindVoiceByNameOrId(args.Get("--voice"), &voice)) {
            Report("speak: no voice \"" + args.Get("--voice") + "\" (see vela voices)");
            return 1;
        }
    } else if (args.Has("--lang") || args.Has("--gender")) {
        int32_t language = -1;
        if (args.Has("--lang") && (language = FindLanguage(args.Get("--lang"))) < 0) {
            Report("speak: no language \"" + args.Get("--lang") + "\" (see vela languages)");
            return 1;
        }
        char id[40] = {};
        uint16_t match = 0;
        // Age and domain go in as -1 and the name as empty, just as FindCommand passes criteria
        // the user left out.
        if (const int32_t rc = Vela_FindVoice(language, gender, -1, "", -1, id, &match); rc != ERR_NONE) {
            ReportError("speak: no voice for that language and gender", rc);
            return 1;
        }
        if (const int32_t rc = Vela_GetVoiceAttributeByID(id, &voice); rc != ERR_NONE) {
            ReportError("speak: voice " + std::string(id), rc);
            return 1;
        }
    } else if (const int32_t rc = Vela_GetVoiceAttributeByID(config.VoiceID, &voice); rc != ERR_NONE) {
        ReportError("speak: the default voice " + std::string(config.VoiceID, strnlen(config.VoiceID, 40)), rc);
        return 1;
    }
    // Cleared first, so that no tail of the former ID remains behind a shorter one. The copy stops
    // at the end of szVoiceID even if that field has no closing zero.
    memset(config.VoiceID, 0, sizeof config.VoiceID);
    memcpy(config.VoiceID, voice.szVoiceID, strnlen(voice.szVoiceID, sizeof voice.szVoiceID));
    // Code page and tag mode are set every time, to 65001 and 0 without options, so the configured
    // values do not apply to this text.
    config.nCodePage = static_cast<uint16_t>(codePage);
    config.nTagMode = static_cast<int16_t>(tagMode);
    if (pitch >= 0) config.nPitch = static_cast<int16_t>(pitch);
    if (speed >= 0) config.nSpeed = static_cast<int16_t>(speed);
    if (volume >= 0) config.nVolume = static_cast<int16_t>(volume);

    // Leaves out the four zero bytes added above, so that 100% falls on the end of the real text.
    ProgressBar bar(text.size() - 4);
    Progress progress{&bar, text.size() - 4};
    if (!output.empty()) {
        // PLAYMODE_SYNC makes the call return only when the file is done, which keeps text, config
        // and progress valid throughout. The file format flag shares the same argument.
        const int32_t rc = Vela_PlayToFile(text.data(), output.c_str(), format, &config, PLAYMODE_SYNC | fileFormat,
                                           OnNotify, reinterpret_cast<uintptr_t>(&progress));
        // The bar is wiped before anything else is printed, so messages start on a clean line.
        bar.Finish();
        // A failed file ends the command here, even when --play was given too.
        if (rc != ERR_NONE) {
            ReportError("speak: cannot write " + output, rc);
            return 1;
        }
        if (!args.Has("--quiet"))
            printf("%s: %.2f s, voice %.32s (%.36s)\n", output.c_str(), FileSeconds(output, format, fileFormat),
                   voice.szName, voice.szVoiceID);
    }
    if (play) {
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
        int32_t rc = Vela_PlaySetPlay(player, 0xFFFFFFFFu, 0, OnNotify, reinterpret_cast<uintptr_t>(&progress));
        // Speaks only if the set-up worked; rc then holds the first failure of the two calls.
        if (rc == ERR_NONE) rc = Vela_PlayPlay(player, text.data(), PLAYMODE_SYNC);
        bar.Finish();
        // Destroyed before rc is examined, so the player is released on the error path too, and
        // while the library is still running.
        Vela_PlayDestroy(player);
        if (rc != ERR_NONE) {
            ReportError("speak: cannot play on the sound device", rc);
            return 1;
        }
        if (!args.Has("--quiet")) printf("played with voice %.32s (%.36s)\n", voice.szName, voice.szVoiceID);
    }
    return 0;
}

}  // namespace vela_tool
