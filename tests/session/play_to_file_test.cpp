// Synthesis to file through the exported calls of a private library copy:
// every audio format with every file format (header bytes, the data against
// a pull session of the same text, and the WAVE files read back with
// libsndfile), the notifications and their parameters, callbacks ending the
// synthesis, the refusals and failures (missing directory, FIFO, full
// device, engine error), and the detached worker keeping the library from
// ending until it has reported its end.
#include <sndfile.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "callback_recorder.h"
#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

constexpr const char *kText = "abcdefghijklmnopqr";  // 18 bytes: five blocks of the test engine

uint32_t Get16(const std::string &b, size_t at) {
    return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8);
}
uint32_t Get32(const std::string &b, size_t at) { return Get16(b, at) | (Get16(b, at + 2) << 16); }

// Descriptors the process has open: every path must close the output file.
size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

struct FormatFacts {
    uint32_t bits, rate;
    uint32_t tag;   // WAVE format tag; 0: never a header
    int sfSubtype;  // libsndfile's name for the coding
};
// Indexed by FORMAT_*.
constexpr FormatFacts kFacts[FORMAT_COUNT] = {
    {16, 16000, 1, SF_FORMAT_PCM_16},
    {4, 6000, 0, 0},
    {4, 8000, 0, 0},
    {8, 8000, 6, SF_FORMAT_ALAW},
    {8, 8000, 7, SF_FORMAT_ULAW},
    {8, 8000, 1, SF_FORMAT_PCM_U8},
    {16, 8000, 1, SF_FORMAT_PCM_16},
    {8, 16000, 1, SF_FORMAT_PCM_U8},
    {16, 16000, 1, SF_FORMAT_PCM_16},
    {8, 11025, 1, SF_FORMAT_PCM_U8},
    {16, 11025, 1, SF_FORMAT_PCM_16},
};

// What a pull session of the same text delivered.
struct Pulled {
    std::string bytes;                          // all blocks, in order
    std::vector<uint32_t> lengths, positions;   // per block
    std::vector<std::vector<InsertInfo>> info;  // per block
    uint32_t end = 0;                           // read position at the end
};

class PlayToFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(h_.loaded());
        WriteEnglishGeneralDefinitions(lib_);
        const std::pair<const char *, const char *> voices[] = {{kVoiceA, "Anna"}, {kVoiceC, "Cleo"}};
        for (const auto &v : voices) {
            WriteFile(
                lib_.file(std::string("voices/") + v.second + ".VID"),
                EnglishVoiceDefinition(v.first, v.second, VELA_TEST_ENGINE, v.first == kVoiceC ? "fail-start" : ""));
        }
        ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
        ASSERT_EQ(VELA_FN(h_, Vela_Get)(&cfg_), ERR_NONE);
        snprintf(cfg_.VoiceID, sizeof cfg_.VoiceID, "%s", kVoiceA);
    }
    void TearDown() override {
        EXPECT_EQ(Counters(), 0u);
        EXPECT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
    }

    uint32_t Counters() {
        uint32_t n = 0xFFFF;
        EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&n), ERR_NONE);
        return n;
    }

    int32_t ToFile(const std::string &path, int32_t format, uint32_t flag, Recorder *r = nullptr,
                   const char *text = kText) {
        return VELA_FN(h_, Vela_PlayToFile)(text, path.c_str(), format, &cfg_, flag, r ? Recorder::NotifyProc : nullptr,
                                            r ? r->user() : 0);
    }

    Pulled Pull(int32_t format, const char *text = kText) {
        Pulled p;
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStart)(text, &id, format, &cfg_, 0, &bits, &rate), ERR_NONE);
        for (int guard = 0; guard < 1000; ++guard) {
            void *data = nullptr;
            uint32_t len = 0;
            InsertInfo *info = nullptr;
            int32_t count = 0;
            const int32_t rc = VELA_FN(h_, Vela_SessionGetData)(id, 0, &data, &len, 0, &info, &count);
            uint32_t pos = 0;
            EXPECT_EQ(VELA_FN(h_, Vela_SessionGetReadBytes)(id, &pos), ERR_NONE);
            if (rc != ERR_MORETEXT) {
                EXPECT_EQ(rc, ERR_NONE);
                p.end = pos;
                break;
            }
            p.bytes.append(static_cast<const char *>(data), len);
            p.lengths.push_back(len);
            p.positions.push_back(pos);
            p.info.emplace_back(info, info + count);
        }
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStop)(id), ERR_NONE);
        return p;
    }

    // The notifications a file synthesis of p reports: per block the end of
    // the stretch passed, the start of the new one, a NOTIFY_INFO0 with the
    // position per record of type 0; the last stretch's end and the end.
    static std::vector<Call> Expected(uint32_t total, const Pulled &p) {
        std::vector<Call> out = {Note(NOTIFY_BEGIN, total)};
        uint32_t last = 0;
        for (size_t b = 0; b < p.positions.size(); ++b) {
            const uint32_t pos = p.positions[b];
            if (pos != last && last != 0) out.push_back(Note(NOTIFY_SENTEND, last));
            if (pos != last) out.push_back(Note(NOTIFY_SENTBEGIN, last = pos));
            for (const InsertInfo &i : p.info[b])
                if (i.nInfoType == 0) out.push_back(Note(NOTIFY_INFO0, pos));
        }
        out.push_back(Note(NOTIFY_SENTEND, last));
        out.push_back(Note(NOTIFY_END, ERR_NONE));
        return out;
    }

    LibHarness h_{VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\n"};
    TempDir lib_;
    TempDir out_;
    VelaConfig cfg_{};
};

TEST_F(PlayToFile, EveryFormatWithEveryFileFormat) {
    for (int32_t f = 0; f < FORMAT_COUNT; ++f) {
        const Pulled pulled = Pull(f);
        ASSERT_FALSE(pulled.bytes.empty());
        const FormatFacts &x = kFacts[f];
        for (uint32_t ff = 0; ff < 3; ++ff) {
            SCOPED_TRACE(testing::Message() << "format " << f << " file format " << ff);
            const std::string path = out_.file("f" + std::to_string(f) + "_" + std::to_string(ff) + ".wav");
            ASSERT_EQ(ToFile(path, f, ff), ERR_NONE);
            const std::string file = ReadFile(path);
            const bool g711 = x.tag == 6 || x.tag == 7;
            const size_t header = ff == FILEFORMAT_RAW || x.tag == 0 ? 0 : g711 ? (ff == FILEFORMAT_WAV ? 46 : 0) : 44;
            ASSERT_EQ(file.size(), header + pulled.bytes.size());
            EXPECT_TRUE(file.compare(header, std::string::npos, pulled.bytes) == 0);
            if (header == 0) continue;

            const uint32_t dataSize = static_cast<uint32_t>(pulled.bytes.size());
            const size_t data = header - 8;
            EXPECT_EQ(file.substr(0, 4), "RIFF");
            EXPECT_EQ(Get32(file, 4), dataSize + header - 8);
            EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
            EXPECT_EQ(Get32(file, 16), header - 28);
            EXPECT_EQ(Get16(file, 20), x.tag);
            EXPECT_EQ(Get16(file, 22), 1u);
            EXPECT_EQ(Get32(file, 24), x.rate);
            EXPECT_EQ(Get32(file, 28), x.bits * x.rate / 8);
            EXPECT_EQ(Get16(file, 32), x.bits / 8);
            EXPECT_EQ(Get16(file, 34), x.bits);
            if (g711) {
                EXPECT_EQ(Get16(file, 36), 0u);
            }
            EXPECT_EQ(file.substr(data, 4), "data");
            EXPECT_EQ(Get32(file, data + 4), dataSize);

            // A standard reader takes the file as it is.
            SF_INFO info{};
            SNDFILE *sf = sf_open(path.c_str(), SFM_READ, &info);
            ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
            EXPECT_EQ(info.samplerate, static_cast<int>(x.rate));
            EXPECT_EQ(info.channels, 1);
            EXPECT_EQ(info.format, SF_FORMAT_WAV | x.sfSubtype);
            EXPECT_EQ(info.frames, static_cast<sf_count_t>(dataSize / (x.bits / 8)));
            std::string raw(dataSize, '\0');
            EXPECT_EQ(sf_read_raw(sf, &raw[0], dataSize), static_cast<sf_count_t>(dataSize));
            EXPECT_EQ(raw, pulled.bytes);
            sf_close(sf);
        }
    }
}

TEST_F(PlayToFile, NotificationsCarryTheirParameters) {
    const Pulled pulled = Pull(FORMAT_PCM16_8K);
    ASSERT_EQ(pulled.positions.size(), 5u);
    for (uint32_t mode : {PLAYMODE_PULL, PLAYMODE_SYNC}) {
        Recorder r;
        ASSERT_EQ(ToFile(out_.file("n.wav"), FORMAT_PCM16_8K, mode | FILEFORMAT_WAV, &r), ERR_NONE);
        EXPECT_EQ(r.calls(), Expected(18, pulled));
        for (const Call &c : r.calls()) EXPECT_EQ(c.thread, std::this_thread::get_id());
    }
}

// With the text-file content bit the text is read from the file named; the
// delivery bits stay with the writer (the session is a pull session).
TEST_F(PlayToFile, TextFileContentWritesTheSameFile) {
    const std::string textFile = out_.file("text.txt");
    WriteFile(textFile, kText);
    const std::string fromText = out_.file("a.wav"), fromFile = out_.file("b.wav");
    ASSERT_EQ(ToFile(fromText, FORMAT_PCM8_11K, PLAYMODE_SYNC), ERR_NONE);
    ASSERT_EQ(ToFile(fromFile, FORMAT_PCM8_11K, PLAYMODE_SYNC | PLAYCONTENT_TEXTFILE, nullptr, textFile.c_str()),
              ERR_NONE);
    EXPECT_EQ(ReadFile(fromFile), ReadFile(fromText));
    EXPECT_EQ(ToFile(fromFile, 0, PLAYCONTENT_TEXTFILE, nullptr, out_.file("missing.txt").c_str()), ERR_CONFIGFILE);
}

// A false result of a stretch notification ends the synthesis with 48; the
// header still describes every data byte in the file, the block written
// just before the refusing call included.
TEST_F(PlayToFile, CallbackEndingTheSynthesisKeepsAHeaderForEveryByte) {
    const Pulled pulled = Pull(FORMAT_DEFAULT);
    const uint32_t block = pulled.lengths[0];
    struct Case {
        uint32_t code;
        int n;
        uint32_t blocksInFile;
    } const cases[] = {
        {NOTIFY_SENTBEGIN, 1, 1},
        {NOTIFY_SENTBEGIN, 2, 2},
        {NOTIFY_SENTEND, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.n);
        Recorder r;
        r.FailAt(c.code, c.n);
        const std::string path = out_.file("stop.wav");
        EXPECT_EQ(ToFile(path, FORMAT_DEFAULT, 0, &r), ERR_ABORTED);
        const std::string file = ReadFile(path);
        ASSERT_EQ(file.size(), 44u + c.blocksInFile * block);
        EXPECT_EQ(Get32(file, 40), c.blocksInFile * block);
        EXPECT_EQ(Get32(file, 4), c.blocksInFile * block + 36);
        EXPECT_EQ(file.substr(44), pulled.bytes.substr(0, c.blocksInFile * block));
        const std::vector<Call> calls = r.calls();
        EXPECT_EQ(calls.back(), Note(NOTIFY_END, ERR_ABORTED));
        EXPECT_EQ(calls[calls.size() - 2].code, c.code);  // no stretch end after the refusal
    }
}

TEST_F(PlayToFile, RefusalsAndFailures) {
    auto toFile = VELA_FN(h_, Vela_PlayToFile);
    const std::string good = out_.file("x.wav");
    ASSERT_EQ(mkfifo(out_.file("fifo").c_str(), 0600), 0);
    VelaConfig cleo = cfg_;
    snprintf(cleo.VoiceID, sizeof cleo.VoiceID, "%s", kVoiceC);
    struct Case {
        const char *what;
        std::string path;
        int32_t format;
        uint32_t flag;
        const VelaConfig *config;
        int32_t rc;
    } const cases[] = {
        {"format 11", good, 11, 0, &cfg_, ERR_FORMAT},
        {"format -1", good, -1, 0, &cfg_, ERR_FORMAT},
        {"file format 3", good, 0, 0x0003, &cfg_, ERR_INVALIDPARAM},
        {"delivery 0x3000", good, 0, 0x3000, &cfg_, ERR_INVALIDPARAM},
        {"content 0x0300", good, 0, 0x0300, &cfg_, ERR_INVALIDPARAM},
        {"missing directory", out_.file("no/such/dir/x.wav"), 0, 0, &cfg_, ERR_OPENFILE},
        {"a FIFO", out_.file("fifo"), 0, 0, &cfg_, ERR_OPENFILE},
        {"a directory", out_.path(), 0, 0, &cfg_, ERR_OPENFILE},
        {"full device", "/dev/full", 0, 0, &cfg_, ERR_WRITEFILE},
        {"full device, raw", "/dev/full", 3, FILEFORMAT_RAW, &cfg_, ERR_WRITEFILE},
        {"engine error", good, 0, 0, &cleo, ERR_ENGINE},
    };
    const size_t fds = OpenDescriptors();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Recorder r;
        EXPECT_EQ(toFile(kText, c.path.c_str(), c.format, c.config, c.flag, Recorder::NotifyProc, r.user()), c.rc);
        EXPECT_EQ(Counters(), 0u);
        EXPECT_EQ(OpenDescriptors(), fds);
        const std::vector<Call> calls = r.calls();
        if (c.rc == ERR_WRITEFILE || c.rc == ERR_ENGINE) {
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), Note(NOTIFY_BEGIN, 18));
            EXPECT_EQ(calls.back(), Note(NOTIFY_END, static_cast<uint32_t>(c.rc)));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    EXPECT_NE(h_.LogMessages().find("VFOpen err, file name: " + out_.file("no/such/dir/x.wav") + ", Current Path: "),
              std::string::npos);
    // A failed synthesis leaves the placeholder without a header.
    EXPECT_EQ(ReadFile(good), std::string(44, '\0'));
    // The frame's checks come first: an unreadable file name, a callback
    // that is not code.
    EXPECT_EQ(toFile(kText, nullptr, 0, &cfg_, 0, nullptr, 0), ERR_INVALIDPARAM);
    EXPECT_EQ(toFile(kText, good.c_str(), 0, &cfg_, 0, reinterpret_cast<VelaNotifyProc>(&cfg_), 0), ERR_INVALIDPARAM);

    EXPECT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
    EXPECT_EQ(toFile(kText, good.c_str(), 0, &cfg_, 0, nullptr, 0), ERR_NOTINIT);
    ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
}

// The detached worker returns at once, writes the same file as the
// synchronous call, and keeps the library from ending while it writes; a
// Vela_End from inside its own NOTIFY_END is refused (it would wait for
// itself), one made as soon as NOTIFY_END has been seen succeeds.
TEST_F(PlayToFile, AsynchronousWriterHoldsTheLibraryUntilItsEnd) {
    const std::string syncPath = out_.file("sync.wav"), asyncPath = out_.file("async.wav");
    ASSERT_EQ(ToFile(syncPath, FORMAT_ULAW_8K, FILEFORMAT_WAV), ERR_NONE);

    auto end = VELA_FN(h_, Vela_End);
    auto counters = VELA_FN(h_, Vela_GetCounters);
    Recorder r;
    int32_t endAtBegin = -1, endAtEnd = -1;
    uint32_t openAtEnd = 0xFFFF;
    r.HookAt(NOTIFY_END, 1, [&] {
        counters(&openAtEnd);
        endAtEnd = end();
    });
    ASSERT_EQ(ToFile(asyncPath, FORMAT_ULAW_8K, PLAYMODE_ASYNC | FILEFORMAT_WAV, &r), ERR_NONE);
    r.WaitEnd();
    EXPECT_EQ(openAtEnd, 0u);  // its session is stopped by now
    EXPECT_EQ(endAtEnd, ERR_BUSY);
    for (const Call &c : r.calls()) EXPECT_NE(c.thread, std::this_thread::get_id());
    EXPECT_EQ(r.calls().back(), Note(NOTIFY_END, ERR_NONE));

    Recorder second;
    second.HookAt(NOTIFY_BEGIN, 1, [&] { endAtBegin = end(); });
    ASSERT_EQ(ToFile(out_.file("second.wav"), FORMAT_ULAW_8K, PLAYMODE_ASYNC, &second), ERR_NONE);
    second.WaitEnd();
    EXPECT_EQ(endAtBegin, ERR_BUSY);

    // NOTIFY_END seen: the library ends at once (and starts again for the
    // tear-down).
    EXPECT_EQ(end(), ERR_NONE);
    ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
    EXPECT_EQ(ReadFile(asyncPath), ReadFile(syncPath));
}

// A Vela_End from another thread while a writer is inside its NOTIFY_END
// waits until the writer has left, then ends the library: for the detached
// worker and for a synchronous call on a thread of the caller's.
TEST_F(PlayToFile, EndWaitsForAWriterInItsLastNotification) {
    const std::string waiting = "_Vela_End: Waiting for a worker's last notification\n";
    auto waits = [&] {
        const std::string log = h_.LogMessages();
        size_t n = 0;
        for (size_t at = log.find(waiting); at != std::string::npos; at = log.find(waiting, at + 1)) ++n;
        return n;
    };
    for (const uint32_t mode : {PLAYMODE_ASYNC, PLAYMODE_SYNC}) {
        SCOPED_TRACE(mode);
        const size_t before = waits();
        Recorder r;
        std::atomic<bool> inEnd{false};
        r.HookAt(NOTIFY_END, 1, [&] {
            inEnd = true;
            // Stays in its last notification until the end waits for it (a
            // bound against a hang, not a pause).
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (waits() == before && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        });
        const std::string path = out_.file("last.wav");
        std::thread caller;
        if (mode == PLAYMODE_ASYNC) {
            ASSERT_EQ(ToFile(path, FORMAT_DEFAULT, mode, &r), ERR_NONE);
        } else {
            caller = std::thread([&] { EXPECT_EQ(ToFile(path, FORMAT_DEFAULT, mode, &r), ERR_NONE); });
        }
        while (!inEnd.load()) std::this_thread::yield();
        EXPECT_EQ(VELA_FN(h_, Vela_End)(), ERR_NONE);
        EXPECT_EQ(waits(), before + 1);
        EXPECT_TRUE(r.ended());
        if (caller.joinable()) caller.join();
        ASSERT_EQ(VELA_FN(h_, Vela_Init)(lib_.path().c_str()), ERR_NONE);
    }
}

// Ids are not secret: a caller who stops the session of a running file
// synthesis ends it between blocks, with a header for what was written.
TEST_F(PlayToFile, StrangerStoppingItsSessionEndsTheWriter) {
    uint32_t probe = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h_, Vela_SessionStart)("x", &probe, 0, &cfg_, 0, &bits, &rate), ERR_NONE);
    ASSERT_EQ(VELA_FN(h_, Vela_SessionStop)(probe), ERR_NONE);
    const uint32_t next = probe + 1;  // ids are handed out in order
    auto readBytes = VELA_FN(h_, Vela_SessionGetReadBytes);
    Recorder r;
    std::atomic<bool> started{false};
    r.HookAt(NOTIFY_SENTBEGIN, 2, [&] {
        started = true;
        uint32_t bytes = 0;
        while (readBytes(next, &bytes) == ERR_NONE) std::this_thread::yield();
    });
    const std::string text(400, 'y');
    const std::string path = out_.file("stopped.wav");
    ASSERT_EQ(ToFile(path, FORMAT_DEFAULT, PLAYMODE_ASYNC, &r, text.c_str()), ERR_NONE);
    while (!started.load()) std::this_thread::yield();
    EXPECT_EQ(VELA_FN(h_, Vela_SessionStop)(next), ERR_NONE);
    r.WaitEnd();
    EXPECT_EQ(r.calls().back(), Note(NOTIFY_END, ERR_ABORTED));
    const std::string file = ReadFile(path);
    // Two blocks were written when the stop came.
    ASSERT_EQ(file.size(), 44u + 2 * 2 * TE_DEFAULT_SAMPLES);
    EXPECT_EQ(Get32(file, 40), 2 * 2 * TE_DEFAULT_SAMPLES);
}

}  // namespace
}  // namespace vela_test
