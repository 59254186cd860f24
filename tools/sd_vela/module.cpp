// The commands of the output-module protocol and their replies.
#include "module.h"

#include <cstdlib>
#include <cstring>

#include "documents.h"
#include "module_log.h"

namespace sd_vela {
namespace {

// Answers the server's commands one after another: Run reads a line, finds it in kCommands and
// calls the handler. Handlers that take a block reply first, collect it with ReadBody and let
// ReplyToBadBody deal with a failed one before they act. Init has to succeed in starting the
// library before speech, audio or the voice list is available. Speak turns the text into a
// document and starts it on audio_, keeping the utterance in current_, through which the later
// commands see whether it still runs and stop it.
constexpr size_t kMaxCommandLine = 4096;
constexpr size_t kMaxMessage = 4 << 20;    // SPEAK text, bytes
constexpr size_t kMaxSettings = 64 << 10;  // SET, AUDIO, LOGLEVEL blocks
constexpr int kStopWaitMs = 5000;

std::string Join(const std::vector<std::string> &lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

// A peer's text in a reply or log line: printable, at most 80 bytes.
std::string Shown(const std::string &text) {
    std::string out = text.substr(0, 80);
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// The value of name=... among the lines; empty when absent.
std::string ValueOf(const std::vector<std::string> &lines, const std::string &name) {
    // The first matching line wins: for "log_level" the line "log_level=4" gives "4".
    for (const std::string &l : lines)
        if (l.compare(0, name.size() + 1, name + "=") == 0) return l.substr(name.size() + 1);
    return {};
}

}  // namespace

// Four commands share Speak, which gets the matched name to tell them apart. No entry is another
// entry followed by a space, so a line matches at most one.
const Module::Command Module::kCommands[] = {
    {"INIT", &Module::Init},        {"SPEAK", &Module::Speak},
    {"CHAR", &Module::Speak},       {"KEY", &Module::Speak},
    {"SOUND_ICON", &Module::Speak}, {"STOP", &Module::Stop},
    {"PAUSE", &Module::Pause},      {"SET", &Module::Set},
    {"AUDIO", &Module::Audio},      {"LOGLEVEL", &Module::LogLevelCommand},
    {"DEBUG", &Module::Debug},      {"LIST VOICES", &Module::ListVoices},
    {"QUIT", &Module::Quit},
};

// The audio output goes before Vela_End because its own destructor still calls the library, for
// instance to destroy its player.
Module::~Module() {
    StopAndWait();
    audio_.reset();
    if (initialised_) Vela_End();
}

int Module::Run() {
    while (!quit_) {
        std::string line;
        const ReadResult r = channel_->ReadLine(&line, kMaxCommandLine, -1);
        if (r == ReadResult::kEnd) break;
        if (r == ReadResult::kTooLong) {
            Reply("300 ERR LINE TOO LONG\n");
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const Command *found = nullptr;
        for (const Command &c : kCommands) {
            const size_t n = strlen(c.name);
            // The name must be the whole line or be followed by a space, so "SETTINGS" is not
            // taken for SET. Comparing from the start of the line, not by first word, lets "LIST
            // VOICES" contain a space.
            if (line.compare(0, n, c.name) == 0 && (line.size() == n || line[n] == ' ')) found = &c;
        }
        if (!found) {
            Log(kLogInfo, "unknown command \"%s\"", Shown(line).c_str());
            Reply("300 ERR UNKNOWN COMMAND\n");
            continue;
        }
        Log(kLogDetail, "command %s", Shown(line).c_str());
        // The arguments start after the single space: "DEBUG OFF" has n = 5 and passes "OFF".
        const size_t n = strlen(found->name);
        (this->*found->run)(found->name, line.size() > n ? line.substr(n + 1) : std::string());
    }
    if (inputEnded_) Log(kLogInfo, "the server closed the input");
    StopAndWait();
    return 0;
}

// Reads on to the "." line even when the block is too long, since the remaining text would
// otherwise be taken for commands. The size counts one byte for each LF, so "ab" and "c" make 5.
// The timeout applies to each line read, not to the whole block. 'lines' may hold part of the text
// when the result is not kComplete.
Module::Body Module::ReadBody(std::vector<std::string> *lines, size_t maxBytes) {
    size_t total = 0;
    bool tooLong = false;
    for (;;) {
        std::string line;
        const ReadResult r = channel_->ReadLine(&line, maxBytes, config_.messageTimeoutMs);
        if (r == ReadResult::kEnd) return Body::kEnd;
        if (r == ReadResult::kTimeout) return Body::kCutOff;
        if (r == ReadResult::kTooLong) {
            tooLong = true;
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == ".") return tooLong ? Body::kTooLong : Body::kComplete;
        // Undone only after the test for the end, or a text line ".." would close the block.
        if (line == "..") line = ".";
        total += line.size() + 1;
        if (total > maxBytes) tooLong = true;
        if (!tooLong) lines->push_back(std::move(line));
    }
}

// True means the failure has been answered and the handler must return without a further reply. At
// the end of the input it also sets quit_, which ends Run's loop.
bool Module::ReplyToBadBody(Body body) {
    switch (body) {
    case Body::kComplete: return false;
    case Body::kCutOff:
        Log(kLogError, "message cut off: no \".\" line within %d ms", config_.messageTimeoutMs);
        Reply("301 ERR MESSAGE CUT OFF BEFORE ITS END\n");
        return true;
    case Body::kTooLong: Reply("302 ERR MESSAGE TOO LONG\n"); return true;
    case Body::kEnd:
        Reply("301 ERR MESSAGE CUT OFF BEFORE ITS END\n");
        inputEnded_ = quit_ = true;
        return true;
    }
    return true;
}

// May be repeated: the library is started and the default voice looked up only until that has
// worked once, while the voices are counted each time.
void Module::Init(const std::string &, const std::string &) {
    if (!initialised_) {
        const int32_t rc = Vela_Init(config_.libPath.empty() ? nullptr : config_.libPath.c_str());
        if (rc != ERR_NONE && rc != ERR_ALREADYINIT) {
            Log(kLogError, "Vela_Init(%s) failed with error %d", config_.libPath.c_str(), rc);
            Reply("399-sd_vela: the Vela library cannot start (error " + std::to_string(rc) +
                  ")\n399 ERR CANT INIT MODULE\n");
            return;
        }
        // Set before the voices are counted, so that even with an empty catalogue the destructor
        // ends the library and another INIT does not start it again.
        initialised_ = true;
        VelaVoiceAttribute voice{};
        if (FindVoiceByName(config_.defaultVoice, &voice)) {
            defaultVoiceId_.assign(voice.szVoiceID, 36);
        } else if (!config_.defaultVoice.empty()) {
            Log(kLogError, "VelaDefaultVoice \"%s\" is not in the catalogue", Shown(config_.defaultVoice).c_str());
        }
    }
    const int32_t voices = Vela_GetVoiceCount();
    if (voices <= 0) {
        Reply("399-sd_vela: the Vela catalogue has no voices\n399 ERR CANT INIT MODULE\n");
        return;
    }
    Reply("299-sd_vela: " + std::to_string(voices) + " Vela voices\n299 OK LOADED SUCCESSFULLY\n");
}

std::string Module::Document(const std::string &kind, const std::string &text, VelaConfig *config) {
    std::string tag;
    ComposeConfig(settings_, defaultVoiceId_, config, &tag);
    // Set after ComposeConfig has worked on the structure, so this value is the one that stands.
    config->nTagMode = 2;  // SSML
    // CharacterDocument tests this number for 1 and 2, so the values of the capitals enumeration
    // must stay in step with it.
    if (kind == "CHAR") return CharacterDocument(text, static_cast<int>(settings_.capitals), tag);
    if (kind == "KEY") return KeyDocument(text, tag);
    if (kind == "SOUND_ICON") return SoundIconDocument(text, tag);
    return PrepareSsml(text, DocumentStyle{tag, settings_.spelling});
}

// The text is read before any check that could refuse the command; otherwise its lines would be
// left in the input and run as commands. Only SPEAK may have several lines. current_ changes only
// once playback has started, so a refused message leaves the previous utterance in place.
void Module::Speak(const std::string &kind, const std::string &) {
    Reply("202 OK RECEIVING MESSAGE\n");
    std::vector<std::string> lines;
    if (ReplyToBadBody(ReadBody(&lines, kMaxMessage))) return;
    if (!initialised_) return Reply("401 ERR NOT INITIALIZED\n");
    if (Speaking()) return Reply("401 ERR ALREADY SPEAKING\n");
    if (kind != "SPEAK" && lines.size() != 1) return Reply("301 ERR ONE LINE EXPECTED\n");
    if (!audio_) audio_ = MakePlayerAudio();  // no AUDIO command came
    if (!audio_) return Reply("401 ERR NO AUDIO OUTPUT\n");
    VelaConfig config{};
    const std::string document = Document(kind, Join(lines), &config);
    Log(kLogData, "%s: %s", kind.c_str(), Shown(document).c_str());
    auto utterance = std::make_shared<Utterance>(channel_, document);
    const int32_t rc = audio_->Speak(utterance, config);
    if (rc == ERR_MARKUP) return Reply("301 ERR THE SSML DOCUMENT CANNOT BE READ\n");
    if (rc != ERR_NONE) {
        Log(kLogError, "%s cannot start: error %d", kind.c_str(), rc);
        return Reply("400 ERR CANNOT SPEAK (ERROR " + std::to_string(rc) + ")\n");
    }
    current_ = utterance;
    Reply("200 OK SPEAKING\n");
    utterance->Open();
}

// The flag must be set before the output is told: the player's pump thread wakes, looks at
// stopRequested and does nothing if it is still false. Sends no reply of its own, and does nothing
// when no message is running.
void Module::Stop(const std::string &, const std::string &) {
    if (!Speaking()) return;
    current_->stopRequested = true;
    audio_->Stop();
}

// Only asks for a pause. With a player the message goes on until the callback reaches a mark that
// says to pause there.
void Module::Pause(const std::string &, const std::string &) {
    if (!Speaking()) return;
    current_->RequestPause();
    audio_->Pause();
}

// Waits at most kStopWaitMs and then carries on with a log line, so callers cannot take the
// message as finished afterwards.
void Module::StopAndWait() {
    if (!Speaking()) return;
    Stop({}, {});
    if (!current_->WaitFinished(kStopWaitMs)) Log(kLogError, "the message did not stop within %d ms", kStopWaitMs);
}

void Module::Set(const std::string &, const std::string &) {
    Reply("203 OK RECEIVING SETTINGS\n");
    std::vector<std::string> lines;
    if (ReplyToBadBody(ReadBody(&lines, kMaxSettings))) return;
    // All or nothing: a bad value leaves every setting as it was.
    SpeechSettings next = settings_;
    for (const std::string &line : lines) {
        std::string error;
        if (!ApplySetting(line, &next, &error)) {
            Log(kLogError, "SET %s: %s", Shown(line).c_str(), error.c_str());
            return Reply("303-" + Shown(line) + ": " + error + "\n303 ERR INVALID VALUE\n");
        }
    }
    // Document reads these when the next message is built; one already playing keeps the
    // configuration it started with.
    settings_ = next;
    Reply("203 OK SETTINGS RECEIVED\n");
}

void Module::Audio(const std::string &, const std::string &) {
    Reply("207 OK RECEIVING AUDIO SETTINGS\n");
    std::vector<std::string> lines;
    if (ReplyToBadBody(ReadBody(&lines, kMaxSettings))) return;
    const std::string method = ValueOf(lines, "audio_output_method");
    const bool server = method == "server";
    if (server && config_.audio == AudioChoice::kDevice)
        return Reply(
            "300-sd_vela: VelaAudioOutput \"device\" in vela.conf: audio goes to the device\n"
            "300 ERR AUDIO METHOD NOT USED\n");
    if (!initialised_) return Reply("401 ERR NOT INITIALIZED\n");
    // The message is stopped and the old output destroyed before the new one is made, so the two
    // never exist together. If making it fails, audio_ stays empty and the next Speak tries a
    // player.
    StopAndWait();
    audio_.reset();
    audio_ = server ? MakeServerAudio() : MakePlayerAudio();
    if (!audio_) return Reply("401 ERR CANNOT OPEN AUDIO\n");
    Log(kLogInfo, "audio %s", server ? "to the server" : "through a Vela player");
    Reply("203 OK AUDIO INITIALIZED\n");
}

void Module::LogLevelCommand(const std::string &, const std::string &) {
    Reply("207 OK RECEIVING LOGLEVEL SETTINGS\n");
    std::vector<std::string> lines;
    if (ReplyToBadBody(ReadBody(&lines, kMaxSettings))) return;
    const std::string value = ValueOf(lines, "log_level");
    // Exactly one digit is accepted: "4" becomes 4, while "04", "6" and a missing value are
    // refused.
    if (value.size() != 1 || value[0] < '0' || value[0] > '5')
        return Reply("303-log_level wants a number from 0 to 5\n303 ERR INVALID VALUE\n");
    SetLogLevel(value[0] - '0');
    Reply("203 OK LOGLEVEL SET\n");
}

void Module::Debug(const std::string &, const std::string &args) {
    std::string rest = args;
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    if (rest == "OFF") {
        StopDebugFile();
        return Reply("200 OK DEBUGGING OFF\n");
    }
    if (rest.compare(0, 3, "ON ") == 0 && rest.size() > 3) {
        if (!StartDebugFile(rest.substr(3))) return Reply("303 ERR CANNOT OPEN DEBUG FILE\n");
        Log(kLogInfo, "debugging into %s", Shown(rest.substr(3)).c_str());
        return Reply("200 OK DEBUGGING ON\n");
    }
    Reply("300 ERR DEBUG WANTS ON FILE OR OFF\n");
}

void Module::ListVoices(const std::string &, const std::string &) {
    if (!initialised_) return Reply("401 ERR NOT INITIALIZED\n");
    std::string reply;
    const int32_t count = Vela_GetVoiceCount();
    for (int32_t i = 0; i < count; ++i) {
        VelaVoiceAttribute v{};
        if (Vela_GetVoiceAttribute(i, &v) != ERR_NONE) continue;
        // The array is ended by force before it is read as a C string.
        v.szName[sizeof v.szName - 1] = 0;
        // Shown turns tabs and line breaks into spaces, which would otherwise split the
        // tab-separated fields or the reply line.
        std::string name = Shown(v.szName);
        for (char &c : name)
            if (c == '\t') c = ' ';
        reply += "200-" + name + "\t" + LanguageTagOf(v.nLanguage) + "\tnone\n";
    }
    Reply(reply + "200 OK VOICE LIST SENT\n");
}

// The message is stopped before the reply goes out; quit_ then ends Run's loop.
void Module::Quit(const std::string &, const std::string &) {
    StopAndWait();
    Reply("210 OK QUIT\n");
    quit_ = true;
}

}  // namespace sd_vela
