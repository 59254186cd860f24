// The same text gives the same bytes: the deterministic test engine's text
// spoken ten times in every format through the pull calls, callback
// synthesis on a worker, a file and the capture device, each run with a
// consumer that sleeps at random between blocks. Every run and every path
// must give the bytes of the first pull.
#include <fstream>
#include <iterator>
#include <random>

#include "playback_fixture.h"

namespace vela_test {
namespace {

constexpr int kRuns = 10;
// Ten blocks of 160 samples (test engine: one block per 4 text bytes).
constexpr const char *kText = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";

// Sleeps between blocks: the jitter under test, not a wait for a state.
class Jitter {
public:
    explicit Jitter(uint32_t seed) : random_(seed) {}
    void Sleep() {
        std::lock_guard<std::mutex> g(lock_);
        const int us = std::uniform_int_distribution<int>(0, 400)(random_);
        if (us > 100) std::this_thread::sleep_for(std::chrono::microseconds(us - 100));
    }

private:
    std::mutex lock_;
    std::mt19937 random_;
};

// What a callback session hands to its data callback.
struct Collected {
    Jitter *jitter = nullptr;
    std::string audio;
    std::mutex lock;
    std::condition_variable ended;
    bool end = false;
    uint32_t result = 0;

    static int32_t Data(uint32_t, uint32_t code, uint32_t param, const void *data, uint32_t len, const InsertInfo *,
                        int32_t, uintptr_t user) {
        auto *c = reinterpret_cast<Collected *>(user);
        if (code == NOTIFY_DATA) {
            c->audio.append(static_cast<const char *>(data), len);
            c->jitter->Sleep();
        }
        if (code == NOTIFY_END) {
            std::lock_guard<std::mutex> g(c->lock);
            c->end = true;
            c->result = param;
            c->ended.notify_all();
        }
        return 1;
    }
    static int32_t Notify(uint32_t code, uint32_t, uintptr_t user) {
        if (code == NOTIFY_SENTBEGIN) reinterpret_cast<Collected *>(user)->jitter->Sleep();
        return 1;
    }
    bool WaitEnd() {
        std::unique_lock<std::mutex> g(lock);
        return ended.wait_for(g, std::chrono::seconds(60), [this] { return end; });
    }
};

class SameBytes : public PlaybackTest {
protected:
    std::string Pull(int32_t format, Jitter *jitter) {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStart)(kText, &id, format, nullptr, 0, &bits, &rate), ERR_NONE);
        std::string all;
        for (int i = 0; i < 10000; ++i) {
            void *data = nullptr;
            uint32_t len = 0;
            InsertInfo *info = nullptr;
            int32_t count = 0;
            const int32_t rc = VELA_FN(h_, Vela_SessionGetData)(id, i % 2, &data, &len, 0, &info, &count);
            if (rc != ERR_MORETEXT) {
                EXPECT_EQ(rc, ERR_NONE);
                break;
            }
            all.append(static_cast<const char *>(data), len);
            if (jitter) jitter->Sleep();
        }
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStop)(id), ERR_NONE);
        return all;
    }

    std::string Callback(int32_t format, Jitter &jitter) {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStart)(kText, &id, format, nullptr, PLAYMODE_ASYNC, &bits, &rate),
                  ERR_NONE);
        Collected c;
        c.jitter = &jitter;
        EXPECT_EQ(VELA_FN(h_, Vela_SessionExec)(id, Collected::Data, reinterpret_cast<uintptr_t>(&c)), ERR_NONE);
        EXPECT_TRUE(c.WaitEnd());
        EXPECT_EQ(c.result, 0u);
        EXPECT_EQ(VELA_FN(h_, Vela_SessionStop)(id), ERR_NONE);
        return c.audio;
    }

    std::string File(int32_t format, Jitter &jitter) {
        const std::string path = h_.file("out.raw");
        Collected c;
        c.jitter = &jitter;
        EXPECT_EQ(VELA_FN(h_, Vela_PlayToFile)(kText, path.c_str(), format, nullptr, PLAYMODE_SYNC | FILEFORMAT_RAW,
                                               Collected::Notify, reinterpret_cast<uintptr_t>(&c)),
                  ERR_NONE);
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(SameBytes, EveryRunAndEveryPathGiveTheBytesOfTheFirstPull) {
    Jitter jitter(12345);
    for (int32_t format = 0; format < FORMAT_COUNT; ++format) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        const std::string reference = Pull(format, nullptr);
        ASSERT_FALSE(reference.empty());
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(testing::Message() << "run " << run);
            EXPECT_EQ(Pull(format, &jitter), reference);
            EXPECT_EQ(Callback(format, jitter), reference);
            EXPECT_EQ(File(format, jitter), reference);
        }
    }
}

// Players speak in format 0; what reaches the device is what a pull gives.
TEST_F(SameBytes, TheCaptureDeviceGetsTheBytesOfAPullOnEveryRun) {
    const std::string reference = Pull(FORMAT_DEFAULT, nullptr);
    UseCapture();
    Jitter jitter(54321);
    Notes notes;
    notes.answer = [&jitter](const Note &n) {
        if (n.code == NOTIFY_SENTBEGIN) jitter.Sleep();
        return 1;
    };
    const uint32_t p = PlayerWithCallback(notes);
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ASSERT_EQ(Play(p, kText, PLAYMODE_SYNC), ERR_NONE);
        EXPECT_EQ(Captured(), reference);
    }
}

}  // namespace
}  // namespace vela_test
