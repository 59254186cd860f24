// The same text gives the same bytes with espeak-ng: `vela speak` run twice
// writes the same file in every format, and the first session a process
// runs after the engine starts (run here by a child process, pulled or
// driven by callbacks, that sleeps at random between blocks) gives those
// bytes too. Later sessions of one
// process are not compared: espeak-ng carries state from one synthesis
// into the next (README, "What can be reproduced").
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vela/vela.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "wave_file_util.h"

extern char **environ;

namespace vela_test {
namespace {

constexpr const char *kText = "Hello, and welcome to Vela. The same text gives the same bytes, 12345 times!";
constexpr const char *kOutEnv = "VELA_TEST_FIRST_SESSION_OUT";
constexpr const char *kFormatEnv = "VELA_TEST_FIRST_SESSION_FORMAT";
constexpr const char *kPathEnv = "VELA_TEST_FIRST_SESSION_PATH";  // "pull", "callback" or "device"
// Players play in real time: a short text for the device path.
constexpr const char *kShortText = "Hello, Vela!";

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs argv with extra environment entries; its exit status, -1 when it
// did not start or end normally.
int Spawn(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(env);
    for (char **e = environ; *e; ++e) envText.push_back(*e);
    std::vector<char *> envp;
    for (std::string &e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string SelfPath() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The jitter under test, not a wait for a state.
void RandomPause(std::mt19937 &random) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
}

struct Collected {
    std::mt19937 random;
    std::string audio;
    std::mutex lock;
    std::condition_variable ended;
    uint32_t end = 99;  // NOTIFY_END's result once it came
};

// The child's part: the first session of this process, pulled or driven
// by callbacks on a worker, with a random pause between blocks, written to
// the file the parent names.
TEST(EspeakSameBytesChild, RunsTheFirstSessionOfItsProcess) {
    const char *out = getenv(kOutEnv);
    const char *format = getenv(kFormatEnv);
    const char *path = getenv(kPathEnv);
    if (!out || !format || !path) GTEST_SKIP() << "runs as the child of EspeakSameBytes only";
    const bool pull = std::string(path) == "pull";
    ASSERT_EQ(Vela_Init(nullptr), ERR_NONE);
    if (std::string(path) == "device") {
        // VELA_AUDIO_DEVICE names the capture file; players speak format 0.
        static std::mt19937 random(static_cast<uint32_t>(getpid()));
        const uint32_t player = Vela_PlayCreate();
        ASSERT_NE(player, 0u);
        const VelaNotifyProc proc = [](uint32_t code, uint32_t, uintptr_t) -> int32_t {
            if (code == NOTIFY_SENTBEGIN) RandomPause(random);
            return 1;
        };
        ASSERT_EQ(Vela_PlaySetPlay(player, 0xFFFFFFFFu, 0, proc, 0), ERR_NONE);
        ASSERT_EQ(Vela_PlayPlay(player, kShortText, PLAYMODE_SYNC), ERR_NONE);
        EXPECT_EQ(Vela_PlayDestroy(player), ERR_NONE);
        EXPECT_EQ(Vela_End(), ERR_NONE);
        SF_INFO info{};
        std::ofstream(out, std::ios::binary) << ReadWaveSamples(getenv("VELA_AUDIO_DEVICE") + 8, &info);
        return;
    }
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(Vela_SessionStart(kText, &id, atoi(format), nullptr, pull ? 0 : PLAYMODE_ASYNC, &bits, &rate),
              ERR_NONE);
    Collected c;
    c.random.seed(static_cast<uint32_t>(getpid()));
    if (pull) {
        for (int i = 0;; ++i) {
            void *data = nullptr;
            uint32_t len = 0;
            const int32_t rc = Vela_SessionGetData(id, i % 2, &data, &len, 0, nullptr, nullptr);
            if (rc != ERR_MORETEXT) {
                ASSERT_EQ(rc, ERR_NONE);
                break;
            }
            c.audio.append(static_cast<const char *>(data), len);
            RandomPause(c.random);
        }
    } else {
        const VelaDataProc proc = [](uint32_t, uint32_t code, uint32_t param, const void *data, uint32_t len,
                                     const InsertInfo *, int32_t, uintptr_t user) -> int32_t {
            Collected &c = *reinterpret_cast<Collected *>(user);
            if (code == NOTIFY_DATA) {
                c.audio.append(static_cast<const char *>(data), len);
                RandomPause(c.random);
            }
            if (code == NOTIFY_END) {
                std::lock_guard<std::mutex> g(c.lock);
                c.end = param;
                c.ended.notify_all();
            }
            return 1;
        };
        ASSERT_EQ(Vela_SessionExec(id, proc, reinterpret_cast<uintptr_t>(&c)), ERR_NONE);
        // A stop would end the loop early: it waits for the end first.
        std::unique_lock<std::mutex> g(c.lock);
        ASSERT_TRUE(c.ended.wait_for(g, std::chrono::seconds(60), [&c] { return c.end != 99; }));
        EXPECT_EQ(c.end, 0u);
    }
    EXPECT_EQ(Vela_SessionStop(id), ERR_NONE);
    EXPECT_EQ(Vela_End(), ERR_NONE);
    std::ofstream(out, std::ios::binary) << c.audio;
}

TEST(EspeakSameBytes, VelaSpeakTwiceAndTheFirstSessionOfAProcessGiveTheSameBytesInEveryFormat) {
    TempDir dir;
    const std::string self = SelfPath();
    for (int format = 0; format < FORMAT_COUNT; ++format) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        std::vector<std::string> runs;
        for (int i = 0; i < 2; ++i) {
            const std::string file = dir.file("speak" + std::to_string(i) + ".wav");
            ASSERT_EQ(Spawn({VELA_TOOL, "speak", "-q", "--lib", VELA_SHARE_BUILD, "--format", std::to_string(format),
                           "-o", file, kText}),
                      0);
            runs.push_back(ReadAll(file));
        }
        ASSERT_GT(runs[0].size(), 1000u);
        EXPECT_TRUE(runs[1] == runs[0]) << "vela speak wrote different files";

        const std::string raw = dir.file("speak.raw");
        ASSERT_EQ(Spawn({VELA_TOOL, "speak", "-q", "--raw", "--lib", VELA_SHARE_BUILD, "--format",
                       std::to_string(format), "-o", raw, kText}),
                  0);
        const std::string reference = ReadAll(raw);
        for (const char *path : {"pull", "callback"}) {
            const std::string got = dir.file(std::string(path) + ".raw");
            ASSERT_EQ(Spawn({self, "--gtest_filter=EspeakSameBytesChild.*"},
                            {std::string(kOutEnv) + "=" + got, std::string(kFormatEnv) + "=" + std::to_string(format),
                             std::string(kPathEnv) + "=" + path}),
                      0);
            EXPECT_TRUE(ReadAll(got) == reference) << "the " << path << " child got other bytes than vela speak wrote";
        }
    }

    const std::string raw = dir.file("short.raw");
    ASSERT_EQ(Spawn({VELA_TOOL, "speak", "-q", "--raw", "--lib", VELA_SHARE_BUILD, "-o", raw, kShortText}), 0);
    const std::string reference = ReadAll(raw);
    ASSERT_GT(reference.size(), 1000u);
    const std::string got = dir.file("device.raw");
    ASSERT_EQ(Spawn({self, "--gtest_filter=EspeakSameBytesChild.*"},
                    {std::string(kOutEnv) + "=" + got, std::string(kFormatEnv) + "=0",
                     std::string(kPathEnv) + "=device", "VELA_AUDIO_DEVICE=capture:" + dir.file("capture.wav")}),
              0);
    EXPECT_TRUE(ReadAll(got) == reference) << "the capture device got other bytes than vela speak wrote";
}

}  // namespace
}  // namespace vela_test
