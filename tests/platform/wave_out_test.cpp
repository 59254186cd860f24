// The waveform output backends, run for real: the null and capture pacers,
// ALSA's own "null" PCM, and a PCM of ALSA's file plug-in over null defined
// in a private ALSA configuration, so the bytes handed to ALSA can be read
// back. Completions in order and once each, positions, pause and restart,
// reset, and devices that do not exist.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/wave_out.h"
#include "test_support.h"

using namespace vela;
using namespace vela_test;

namespace {

// Completions seen, in order.
struct Done {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<WaveHeader *> headers;

    static void Proc(void *context, WaveHeader *h) {
        auto *d = static_cast<Done *>(context);
        std::lock_guard<std::mutex> g(d->lock);
        d->headers.push_back(h);
        d->cv.notify_all();
    }
    bool WaitFor(size_t n, std::chrono::seconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, limit, [&] { return headers.size() >= n; });
    }
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return headers.size();
    }
};

// Blocks of 16-bit samples that differ from block to block.
std::vector<std::vector<uint8_t>> Blocks(size_t count, size_t samples) {
    std::vector<std::vector<uint8_t>> out(count, std::vector<uint8_t>(samples * 2));
    for (size_t b = 0; b < count; ++b)
        for (size_t i = 0; i < samples * 2; ++i) out[b][i] = static_cast<uint8_t>(b * 37 + i * 11);
    return out;
}

std::string Joined(const std::vector<std::vector<uint8_t>> &blocks) {
    std::string all;
    for (const auto &b : blocks) all.append(b.begin(), b.end());
    return all;
}

// A private ALSA configuration: the system one with pcm.tap appended, a
// file plug-in over null writing raw bytes to `raw`.
class AlsaTap {
public:
    AlsaTap() {
        raw_ = dir_.file("tap.raw");
        const std::string conf = dir_.file("alsa.conf");
        WriteFile(conf, ReadFile("/usr/share/alsa/alsa.conf") + "\npcm.tap { type file; slave.pcm \"null\"; file \"" +
                            raw_ + "\"; format \"raw\" }\n");
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        snd_config_update_free_global();
    }
    ~AlsaTap() {
        unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    std::string Bytes() const { return ReadFile(raw_); }

private:
    TempDir dir_;
    std::string raw_;
};

std::string CaptureSamples(const std::string &path, SF_INFO *info) {
    SNDFILE *f = sf_open(path.c_str(), SFM_READ, info);
    if (!f) return "";
    std::string bytes(static_cast<size_t>(info->frames) * 2, '\0');
    sf_read_raw(f, bytes.data(), static_cast<sf_count_t>(bytes.size()));
    sf_close(f);
    return bytes;
}

class WaveOutBackends : public ::testing::TestWithParam<std::string> {
protected:
    // ALSA's null PCM takes audio as fast as it is written: only the paced
    // backends hold audio long enough to watch a pause or a reset cut it.
    bool Paced() const { return GetParam() == "null" || GetParam() == "capture"; }
    std::string Device() const {
        const std::string p = GetParam();
        return p == "capture" ? "capture:" + dir_.file("out.wav") : p;
    }
    TempDir dir_;
};

// Every block completes once, in order, and the position reaches the end.
TEST_P(WaveOutBackends, BlocksCompleteInOrder) {
    std::unique_ptr<AlsaTap> tap;
    if (GetParam() == "alsa:tap") tap = std::make_unique<AlsaTap>();
    const auto blocks = Blocks(3, 480);  // 30 ms each at 16000 Hz
    Done done;
    std::string error;
    {
        auto dev = OpenWaveOut(Device(), WaveFormat{}, Done::Proc, &done, &error);
        ASSERT_TRUE(dev) << error;
        std::vector<WaveHeader> headers(blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) {
            headers[i].data = blocks[i].data();
            headers[i].length = static_cast<uint32_t>(blocks[i].size());
            ASSERT_TRUE(dev->Write(&headers[i]));
        }
        ASSERT_TRUE(done.WaitFor(3));
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(done.headers[i], &headers[i]);
        uint64_t pos = 0;
        ASSERT_TRUE(dev->Position(&pos));
        EXPECT_EQ(pos, 3u * 960u);
        dev->Reset();
    }
    EXPECT_EQ(done.Count(), 3u);
    if (GetParam() == "capture") {
        SF_INFO info{};
        EXPECT_EQ(CaptureSamples(dir_.file("out.wav"), &info), Joined(blocks));
        EXPECT_EQ(info.samplerate, 16000);
        EXPECT_EQ(info.channels, 1);
    }
    if (tap) {
        EXPECT_EQ(tap->Bytes(), Joined(blocks));
    }
}

// A paused device holds its position and completes nothing; after the
// restart the rest plays and completes.
TEST_P(WaveOutBackends, PauseHoldsAndRestartGoesOn) {
    std::unique_ptr<AlsaTap> tap;
    if (GetParam() == "alsa:tap") tap = std::make_unique<AlsaTap>();
    const auto blocks = Blocks(2, 3200);  // 200 ms each
    Done done;
    std::string error;
    {
        auto dev = OpenWaveOut(Device(), WaveFormat{}, Done::Proc, &done, &error);
        ASSERT_TRUE(dev) << error;
        std::vector<WaveHeader> headers(2);
        for (size_t i = 0; i < 2; ++i) {
            headers[i].data = blocks[i].data();
            headers[i].length = static_cast<uint32_t>(blocks[i].size());
            ASSERT_TRUE(dev->Write(&headers[i]));
        }
        ASSERT_TRUE(dev->Pause());
        uint64_t first = 0, second = 0;
        ASSERT_TRUE(dev->Position(&first));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ASSERT_TRUE(dev->Position(&second));
        EXPECT_EQ(first, second);
        const size_t whilePaused = done.Count();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(done.Count(), whilePaused);
        if (Paced()) {
            EXPECT_LT(whilePaused, 2u);
        }
        ASSERT_TRUE(dev->Restart());
        ASSERT_TRUE(done.WaitFor(2));
        uint64_t end = 0;
        ASSERT_TRUE(dev->Position(&end));
        EXPECT_EQ(end, 2u * 6400u);
    }
    // Nothing was lost or doubled by the pause.
    if (GetParam() == "capture") {
        SF_INFO info{};
        EXPECT_EQ(CaptureSamples(dir_.file("out.wav"), &info), Joined(blocks));
    }
}

// After a reset no completion comes, and the device takes new blocks.
TEST_P(WaveOutBackends, ResetDropsQueuedBlocks) {
    std::unique_ptr<AlsaTap> tap;
    if (GetParam() == "alsa:tap") tap = std::make_unique<AlsaTap>();
    const auto blocks = Blocks(3, 3200);
    Done done;
    std::string error;
    auto dev = OpenWaveOut(Device(), WaveFormat{}, Done::Proc, &done, &error);
    ASSERT_TRUE(dev) << error;
    std::vector<WaveHeader> headers(3);
    for (size_t i = 0; i < 3; ++i) {
        headers[i].data = blocks[i].data();
        headers[i].length = static_cast<uint32_t>(blocks[i].size());
        ASSERT_TRUE(dev->Write(&headers[i]));
    }
    dev->Reset();
    const size_t after = done.Count();
    if (Paced()) {
        EXPECT_LT(after, 3u);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(done.Count(), after);
    uint64_t pos = 1;
    ASSERT_TRUE(dev->Position(&pos));
    EXPECT_EQ(pos, 0u);
    WaveHeader again{blocks[0].data(), 320};
    ASSERT_TRUE(dev->Write(&again));
    ASSERT_TRUE(done.WaitFor(after + 1));
    EXPECT_EQ(done.headers.back(), &again);
}

INSTANTIATE_TEST_SUITE_P(Devices, WaveOutBackends, ::testing::Values("null", "capture", "alsa:null", "alsa:tap"),
                         [](const ::testing::TestParamInfo<std::string> &p) {
                             std::string n = p.param;
                             for (char &c : n)
                                 if (c == ':') c = '_';
                             return n;
                         });

TEST(WaveOut, DevicesThatDoNotExistFailAtOnce) {
    Done done;
    const auto start = std::chrono::steady_clock::now();
    for (const char *name : {"alsa:vela_no_such_pcm", "alsa:hw:97,0", "alsa#100000", "speaker", "",
                             "alsa:", "capture:", "capture:/nonexistent-dir/x.wav"}) {
        std::string error;
        EXPECT_EQ(OpenWaveOut(name, WaveFormat{}, Done::Proc, &done, &error), nullptr) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    WaveFormat odd;
    odd.bitsPerSample = 12;
    EXPECT_EQ(OpenWaveOut("null", odd, Done::Proc, &done), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST(WaveOut, EightBitCapture) {
    TempDir dir;
    Done done;
    WaveFormat f;
    f.bitsPerSample = 8;
    f.samplesPerSec = 8000;
    std::vector<uint8_t> bytes(400);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    {
        auto dev = OpenWaveOut("capture:" + dir.file("u8.wav"), f, Done::Proc, &done);
        ASSERT_TRUE(dev);
        WaveHeader h{bytes.data(), static_cast<uint32_t>(bytes.size())};
        ASSERT_TRUE(dev->Write(&h));
        ASSERT_TRUE(done.WaitFor(1));
    }
    SF_INFO info{};
    SNDFILE *sf = sf_open(dir.file("u8.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(info.frames, 400);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_U8);
    std::vector<uint8_t> back(400);
    EXPECT_EQ(sf_read_raw(sf, back.data(), 400), 400);
    sf_close(sf);
    EXPECT_EQ(back, bytes);
}

}  // namespace
