// The built vela tool in remote mode against the scripted server: the
// voice list, speech into a WAVE file and on the capture device, and session
// failures named by their error code; the requests the tool made are read
// back from the server.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "script_server.h"
#include "test_support.h"
#include "wave_file_util.h"

// Runs the real tool as a child process against a ScriptServer living in the test process, then
// compares the exit status, the printed text and the audio written with what the scripts supplied.
// Scripts are handed out in order of connection, so each list of scripts must follow the exact
// order in which the tool makes its queries, with the speech session last. RunVela returns once
// the child is gone; the tests then wait for the server to finish its connections before they read
// back the recorded requests.
extern char **environ;

namespace vela_test {
namespace {

// Without a voice option the tool asks for this very ID, which the default case of the speak test
// relies on; another value here would break that case.
constexpr const char *kAlice = "93A47B28-FE41-4E99-9458-7A781484A467";
constexpr const char *kBruno = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

struct Outcome {
    // It also stays -1 when the tool could not be started or was ended by a signal, so a
    // comparison with 0 or 1 fails in those cases too.
    int status = -1;  // exit status; -1 when the tool did not exit by itself
    std::string out, err;
};

// Standard input from /dev/null, standard output and error into files.
class Redirections {
public:
    // The actions are only recorded here and carried out in the child. Files are used instead of
    // pipes so that the tool cannot block on a full pipe while the parent merely waits for it to
    // exit.
    Redirections(const std::string &out, const std::string &err) {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions_, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    ~Redirections() { posix_spawn_file_actions_destroy(&actions_); }
    Redirections(const Redirections &) = delete;
    Redirections &operator=(const Redirections &) = delete;
    const posix_spawn_file_actions_t *get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

// Runs `vela args...` with this process's environment plus extra
// ("NAME=value" entries, which replace inherited ones of the same name). A
// tool still running after a minute is killed: a hang fails the test
// instead of stalling the suite.
Outcome RunVela(const TempDir &dir, std::vector<std::string> args, const std::vector<std::string> &extra = {}) {
    // This insertion must come before the pointers are collected, since it can move the strings.
    // The arguments are taken by value because posix_spawn wants pointers to mutable characters
    // that stay valid during the call.
    args.insert(args.begin(), VELA_TOOL_PATH);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = extra;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The comparison includes the equals sign, so only a whole name matches. With
        // VELA_AUDIO_DEVICE=capture:x the first 18 characters are compared, and an inherited
        // variable whose name merely starts with VELA_AUDIO_DEVICE is kept.
        for (const std::string &x : extra)
            replaced = replaced || entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
        if (!replaced) env.push_back(entry);
    }
    std::vector<char *> envp;
    // env is complete by now; adding to it later could leave these pointers dangling.
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const std::string outPath = dir.file("tool.out"), errPath = dir.file("tool.err");
    Outcome o;
    pid_t pid = 0;
    {
        const Redirections redirect(outPath, errPath);
        // posix_spawn returns the error number itself, 0 meaning success. ADD_FAILURE is used
        // because the fatal assertions need a function returning void.
        if (posix_spawn(&pid, VELA_TOOL_PATH, redirect.get(), nullptr, argv.data(), envp.data()) != 0) {
            ADD_FAILURE() << "cannot start " << VELA_TOOL_PATH;
            return o;
        }
    }
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // With WNOHANG a result of 0 means the child is still running, so the deadline can be checked
    // between polls.
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed child still has to be reaped, or it would remain as a zombie. Its status
            // is then replaced by -1, so that the outcome keeps its default.
            waitpid(pid, &wstatus, 0);
            ADD_FAILURE() << "vela did not finish within a minute";
            wstatus = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (wstatus != -1 && WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
    // Read only after the child has ended, when both files hold everything it wrote.
    o.out = ReadFile(outPath);
    o.err = ReadFile(errPath);
    return o;
}

std::string Server(const ScriptServer &server) { return "127.0.0.1:" + std::to_string(server.port()); }

// A query connection: RSP_CONNECT, the request read, the reply sent.
Script Query(Bytes reply) { return {Send(ConnectReply()), Read(), Send(std::move(reply)), ReadToEnd()}; }

// The tool reaches a server first with a counters query (its own connection
// attempts); the scripts of every test start with its answer.
constexpr uint32_t kReachRequest = 0x1021;
Script Reached() {
    Bytes b = Header(0x4018, 20);
    PutBE32(b, 16, 1);
    return Query(b);
}
std::vector<Script> AfterReach(std::vector<Script> scripts) {
    scripts.insert(scripts.begin(), Reached());
    return scripts;
}

Bytes VoiceAttrReply(const char *name, const char *id, uint32_t gender, uint32_t language) {
    // The zeroed buffer supplies the string terminators. The name has the 32 bytes from 16 to 48
    // and the ID the 40 bytes from 48 to 88, so a 36-character ID still leaves zeros behind it.
    Bytes b = Header(0x4012, 144);
    memcpy(&b[16], name, strlen(name));
    memcpy(&b[48], id, strlen(id));
    PutBE32(b, 88, gender);
    PutBE32(b, 100, language);
    return b;
}

Bytes LangReply(uint32_t value, const char *name, const char *english, const char *tags) {
    // The two names have 32 bytes each, at 20 and 52, and the tags get the rest from 84 to 340.
    // Nothing checks the lengths, so longer test strings would run into the next field.
    Bytes b = Header(0x4017, 340);
    PutBE32(b, 16, value);
    memcpy(&b[20], name, strlen(name));
    memcpy(&b[52], english, strlen(english));
    memcpy(&b[84], tags, strlen(tags));
    return b;
}

Bytes DomainReply(uint32_t value, const char *name, const char *english) {
    Bytes b = Header(0x4019, 84);
    PutBE32(b, 16, value);
    memcpy(&b[20], name, strlen(name));
    memcpy(&b[52], english, strlen(english));
    return b;
}

// The voice selection's answer: the ID of the voice that fits.
Bytes FoundReply(const char *id) {
    // The ID begins at 18 here, which leaves it 40 bytes up to the end of the packet.
    Bytes b = Header(0x4014, 58);
    b[17] = 1;
    memcpy(&b[18], id, strlen(id));
    return b;
}

Bytes Audio(size_t n, uint8_t seed) {
    Bytes a(n);
    // The bytes step by 7 modulo 256, so seed 1 gives 1, 8, 15 and so on. Different seeds make
    // lost, repeated or swapped blocks visible when the joined audio is compared.
    for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(seed + 7 * i);
    return a;
}

// A session connection that streams two blocks and the end.
Script TwoBlocks(const Bytes &a, const Bytes &b) {
    // SessionOpening reads two packets and the final ReadToEnd collects what follows the end
    // reply, which together make the four packets the tests expect. The read positions 2 and 5
    // fall within the five characters of "Hello".
    return With(SessionOpening(),
                {Send(DataReply(a, {}, 2)), Send(DataReply(b, {}, 5)), Send(EndReply()), ReadToEnd()});
}

std::vector<std::string> SplitWords(const std::string &line) {
    // Extraction skips runs of blanks, so the expectations do not depend on how the tool pads its
    // columns.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

std::vector<std::string> Lines(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    // Empty output gives no lines at all, and a last line without a newline still counts.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Callers pass an uninitialised SF_INFO. It is cleared first because libsndfile expects the format
// field to be zero when a file is opened for reading.
std::string Samples(const std::string &path, SF_INFO *info) {
    *info = SF_INFO{};
    return ReadWaveSamples(path, info);
}

// Each catalogue command against a server that holds the answers: the lines
// printed (as words) and the command of each connection's request.
TEST(VelaToolRemote, CatalogueCommandsListWhatTheServerReports) {
    using Words = std::vector<std::string>;
    const struct {
        const char *command;
        std::vector<Script> scripts;
        std::vector<Words> lines;
        std::vector<uint32_t> requests;
        std::vector<std::string> options;
    } cases[] = {
        {"voices",
         {Query(CodeReply(0x4011, 2)), Query(VoiceAttrReply("Alice", kAlice, 0, 1033)),
          Query(VoiceAttrReply("Bruno", kBruno, 1, 1031))},
         {{"2", "voices"},
          {"Alice", kAlice, "language", "1033", "female"},
          {"Bruno", kBruno, "language", "1031", "male"}},
         {0x1011, 0x1012, 0x1012},
         {}},
        {"languages",
         {Query(CodeReply(0x4020, 1)), Query(LangReply(1031, "Deutsch", "German", "de;de-DE"))},
         {{"1031", "German", "Deutsch", "de;de-DE"}},
         {0x1024, 0x1019},
         {}},
        {"domains",
         {Query(CodeReply(0x4021, 1)), Query(DomainReply(3, "Nachrichten", "News"))},
         {{"3", "News", "Nachrichten"}},
         {0x1025, 0x1022},
         {}},
        {"find",
         {Query(FoundReply(kBruno)), Query(VoiceAttrReply("Bruno", kBruno, 1, 1031))},
         {{"Bruno", kBruno, "language", "1031", "male"}},
         {0x1014, 0x1018},
         {"--gender", "male"}},
        // Nothing asked for: the default voice, without a selection.
        {"find",
         {Query(VoiceAttrReply("Alice", kAlice, 0, 1033))},
         {{"Alice", kAlice, "language", "1033", "female"}},
         {0x1018},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        ScriptServer server(AfterReach(c.scripts));
        TempDir dir;
        std::vector<std::string> args = {c.command, "--server", Server(server), "--tries", "0"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome o = RunVela(dir, args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, "");
        const std::vector<std::string> lines = Lines(o.out);
        ASSERT_EQ(lines.size(), c.lines.size()) << o.out;
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(SplitWords(lines[i]), c.lines[i]) << i;
        const size_t n = c.requests.size() + 1;
        ASSERT_TRUE(server.WaitServed(static_cast<int>(n)));
        EXPECT_EQ(server.accepted(), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            const auto req = server.requests(i);
            ASSERT_EQ(req.size(), 1u) << i;  // queries end without CMD_BYE
            EXPECT_EQ(GetBE32(req[0], 4), i == 0 ? kReachRequest : c.requests[i - 1]) << i;
        }
    }
}

// The voice chosen each way the tool offers (the queries it takes come
// first), then the session whose audio goes into the file.
TEST(VelaToolRemote, SpeakWritesTheServersAudioIntoAWaveFile) {
    const Bytes a = Audio(640, 1), b = Audio(320, 90);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    const Script alice = Query(VoiceAttrReply("Alice", kAlice, 0, 1033));
    const Script bruno = Query(VoiceAttrReply("Bruno", kBruno, 1, 1031));
    const struct {
        const char *name;
        std::vector<std::string> choice;
        std::vector<Script> queries;
        std::vector<uint32_t> requests;
        const char *voice, *id;
    } cases[] = {
        {"by ID", {"--voice", kAlice}, {alice}, {0x1018}, "Alice", kAlice},
        {"by name",
         {"--voice", "bruno"},
         {Query(CodeReply(0x4011, 2)), alice, bruno},
         {0x1011, 0x1012, 0x1012},
         "Bruno",
         kBruno},
        {"the default", {}, {alice}, {0x1018}, "Alice", kAlice},
        {"by language and gender",
         {"--lang", "de-DE", "--gender", "male"},
         {Query(CodeReply(0x4020, 2)), Query(LangReply(1033, "English", "English", "en;en-US")),
          Query(LangReply(1031, "Deutsch", "German", "de;de-DE")), Query(FoundReply(kBruno)), bruno},
         {0x1024, 0x1019, 0x1019, 0x1014, 0x1018},
         "Bruno",
         kBruno},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Script> scripts = AfterReach(c.queries);
        scripts.push_back(TwoBlocks(a, b));
        ScriptServer server(scripts);
        TempDir dir;
        const std::string wav = dir.file("out.wav");
        std::vector<std::string> args = {"speak", "--server", Server(server), "--tries", "0", "-o", wav};
        args.insert(args.end(), c.choice.begin(), c.choice.end());
        args.push_back("Hello");
        const Outcome o = RunVela(dir, args);
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, wav + ": 0.03 s, voice " + c.voice + " (" + c.id + ")\n");
        SF_INFO info;
        const std::string samples = Samples(wav, &info);
        EXPECT_EQ(info.samplerate, 16000);
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(Bytes(samples.begin(), samples.end()), both);

        const size_t n = c.requests.size() + 1;
        ASSERT_TRUE(server.WaitServed(static_cast<int>(n + 1)));
        EXPECT_EQ(server.accepted(), static_cast<int>(n + 1));
        for (size_t i = 0; i < n; ++i) {
            const auto req = server.requests(i);
            ASSERT_EQ(req.size(), 1u) << i;
            EXPECT_EQ(GetBE32(req[0], 4), i == 0 ? kReachRequest : c.requests[i - 1]) << i;
        }
        const Bytes last = server.requests(n - 1)[0];
        if (c.requests.back() == 0x1018) {
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(&last[12])), c.id);
        }
        const auto session = server.requests(n);
        ASSERT_EQ(session.size(), 4u);  // settings, text, stop, bye
        const Bytes &config = session[0];
        EXPECT_EQ(GetBE32(config, 4), 0x1010u);
        EXPECT_EQ(GetBE16(config, 14), 65001);  // the code page
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&config[16])), c.id);
        EXPECT_EQ(GetBE16(config, 72), 0);  // the tries
        const Bytes &text = session[1];
        EXPECT_EQ(GetBE32(text, 4), 0x1015u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&text[16]), 5), "Hello");
        EXPECT_EQ(GetBE32(session[2], 4), 0x1003u);
        EXPECT_EQ(GetBE32(session[3], 4), 0x1100u);
    }
}

TEST(VelaToolRemote, SessionFailuresAreNamedByTheirCode) {
    const struct {
        const char *name;
        Script session;
        const char *error;
    } cases[] = {
        {"settings refused",
         {Send(ConnectReply()), Read(), Send(CodeReply(0x4001, 1)), ReadToEnd()},
         "ERR_SERVERCONFIG (38)"},
        {"library error", With(SessionOpening(), {Send(EndReply(0xA003000Au)), ReadToEnd()}),
         "the text's markup cannot be read (ERR_MARKUP (10)"},
        {"unexpected code", With(SessionOpening(), {Send(DataReply(Audio(64, 3))), Send(EndReply(0x77)), ReadToEnd()}),
         "ERR_SYNTEXT (39)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptServer server({Reached(), Query(VoiceAttrReply("Alice", kAlice, 0, 1033)), c.session});
        TempDir dir;
        const std::string wav = dir.file("out.wav");
        const Outcome o =
            RunVela(dir, {"speak", "--server", Server(server), "--tries", "0", "--voice", kAlice, "-o", wav, "Hello"});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        const std::string said = c.error[0] == 'E' ? "cannot write " + wav + ": " + c.error : std::string(c.error);
        EXPECT_NE(o.err.find("vela: speak: " + said), std::string::npos) << o.err;
        ASSERT_TRUE(server.WaitServed(3));
        const auto session = server.requests(2);
        ASSERT_FALSE(session.empty());
        EXPECT_EQ(GetBE32(session.back(), 4), 0x1100u);  // the session is closed with CMD_BYE
    }
}

// Playing: the settings store asks the server for the domain and the voice
// first, then the player's session streams to the capture device.
TEST(VelaToolRemote, PlayOnTheCaptureDevice) {
    const Bytes a = Audio(640, 5), b = Audio(320, 40);
    Bytes supported = Header(0x4013, 20);
    PutLE32(supported, 16, 1);
    ScriptServer server({Reached(), Query(VoiceAttrReply("Alice", kAlice, 0, 1033)), Query(CodeReply(0x4021, 1)),
                         Query(DomainReply(0, "Allgemein", "General")), Query(supported), TwoBlocks(a, b)});
    TempDir dir;
    const std::string played = dir.file("played.wav");
    const Outcome o =
        RunVela(dir, {"speak", "--server", Server(server), "--tries", "0", "--voice", kAlice, "--play", "Hello"},
                {"VELA_AUDIO_DEVICE=capture:" + played});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, std::string("played with voice Alice (") + kAlice + ")\n");
    SF_INFO info;
    const std::string samples = Samples(played, &info);
    Bytes both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(Bytes(samples.begin(), samples.end()), both);
    ASSERT_TRUE(server.WaitServed(6));
    const uint32_t commands[] = {kReachRequest, 0x1018, 0x1025, 0x1022, 0x1013, 0x1010};
    for (size_t i = 0; i < 6; ++i) {
        const auto req = server.requests(i);
        ASSERT_FALSE(req.empty()) << i;
        EXPECT_EQ(GetBE32(req[0], 4), commands[i]) << i;
    }
    EXPECT_EQ(server.requests(5).size(), 4u);  // settings, text, stop, bye
}

// A server that claims 2^31 - 1 entries is asked for the first kMaxListed
// only (the later ones find no script and fail), and the cut is said.
TEST(VelaToolRemote, ListingsOfAnOverlongCatalogueAreCut) {
    const struct {
        const char *command, *what;
        uint32_t countReply;
    } cases[] = {{"voices", "voices", 0x4011}, {"languages", "languages", 0x4020}, {"domains", "domains", 0x4021}};
    constexpr int kListed = 1000;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command);
        ScriptServer server({Reached(), Query(CodeReply(c.countReply, 0x7fffffff))});
        TempDir dir;
        const Outcome o = RunVela(dir, {c.command, "--server", Server(server), "--tries", "0"});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(std::string("vela: the library reports 2147483647 ") + c.what + "; only the first " +
                             std::to_string(kListed) + " are listed"),
                  std::string::npos)
            << o.err.substr(0, 400);
        // The reach, the count and one connection per listed entry.
        EXPECT_EQ(server.accepted(), 2 + kListed);
    }
}

// A server nobody answers for: each failed attempt is said with the address
// and its number, and the final message names the server, not the voice.
TEST(VelaToolRemote, EachFailedConnectionAttemptIsSaid) {
    TempDir dir;
    // Nothing listens on port 1 of the loopback address.
    const std::string address = "127.0.0.1:1";
    const Outcome o = RunVela(dir, {"speak", "--server", address, "--tries", "1", "-o", dir.file("x.wav"), "Hello"});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("vela: server " + address + ": attempt 1 of 2 failed, trying again in 1 s\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("vela: cannot reach the server " + address + " (2 attempts): ERR_CONNECT (31)"),
              std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("voice"), std::string::npos) << o.err;
}

}  // namespace
}  // namespace vela_test
