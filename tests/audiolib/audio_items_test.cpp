// libVela_Audio: the _Audio_ directory's WAVE, FLAC and Ogg files as 16 kHz
// mono items, found by name and by number, never outside the directory.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <vela/vela_audio.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Runs the ADLIB_ item calls against real sound files that libsndfile writes into a temporary
// directory. The fixture loads that directory before each test; a test then looks an item up by
// name or number and passes the returned handle on to ask for its length or read its samples. Log
// text from the library collects in g_lines, where tests look for the reason behind a failed
// lookup or read. Tests that add top-level files load the directory again before looking for them.
std::vector<std::string> g_lines;
// The callback gets no context pointer, so the lines go to a file-level vector. Each text is
// copied into a string, so it does not matter how long the caller keeps its buffer.
void CollectLog(int32_t, const char *text) { g_lines.push_back(text); }

// A tone of `seconds` at `rate` with `channels` identical channels.
void WriteTone(const std::string &path, int format, int rate, int channels, double seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    // An ASSERT macro returns from the function it stands in, so it compiles only in a function
    // returning void; it ends this helper, not the calling test.
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> data(static_cast<size_t>(frames * channels));
    // Samples are interleaved: channel c of frame i sits at i * channels + c, so frame 3 of a
    // stereo tone fills elements 6 and 7.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<size_t>(i * channels + c)] =
                0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / rate));
    // The count is in frames, not floats. Passing data.size() for a stereo tone would read twice
    // as far as the vector reaches.
    sf_writef_float(f, data.data(), frames);
    // Closing completes the header, so it must come before the directory is loaded.
    sf_close(f);
}

// A float WAVE file of the given samples.
void WriteFloats(const std::string &path, int rate, const std::vector<float> &samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    // The float subtype can store NaN and infinity, which integer PCM cannot.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
}

class AudioItems : public ::testing::Test {
protected:
    void SetUp() override {
        // The vector outlives each test, so lines from an earlier one must go first or Logged
        // could match them.
        g_lines.clear();
        // Set before loading, so that messages from the load itself are caught too.
        ADLIB_SetLogProc(CollectLog);
        WriteTone(dir.file("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 0.5);
        WriteTone(dir.file("tone16.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1, 0.25);
        WriteTone(dir.file("Bell.OGG"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 1.0);
        WriteTone(dir.file("7.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, 0.1);
        vela_test::WriteFile(dir.file("broken.wav"), "RIFF, but nothing that follows is a sound");
        vela_test::WriteFile(dir.file("notes.txt"), "not an item");
        // Loading must succeed although broken.wav holds no sound; that failure shows up only when
        // the item is used.
        ASSERT_EQ(ADLIB_LoadAudioItems((dir.path() + "/").c_str()), ADLIB_OK);
    }
    void TearDown() override {
        ADLIB_FreeAudioItems();
        ADLIB_SetLogProc(nullptr);
    }
    // Searches every line since SetUp, so a match may stem from any earlier call in the same test.
    bool Logged(const std::string &part) const {
        for (const std::string &l : g_lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    vela_test::TempDir dir;
};

TEST_F(AudioItems, EveryFormatBecomesSixteenKilohertzMono) {
    struct Case {
        const char *ref;
        double seconds;
    };
    // The references cover a full name, a name without its extension, another letter case and a
    // bare number.
    for (const Case &c : {Case{"tone.wav", 0.5}, Case{"tone16", 0.25}, Case{"bell.ogg", 1.0}, Case{"7", 0.1}}) {
        SCOPED_TRACE(c.ref);
        int32_t item = 0;
        ASSERT_EQ(ADLIB_FindAudioItem(c.ref, &item), ADLIB_OK);
        uint32_t length = 0;
        ASSERT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_OK);
        // The tolerance is 16 samples, one millisecond at 16 kHz; tone16 should give about 0.25 *
        // 16000 = 4000.
        EXPECT_NEAR(length, c.seconds * 16000, 16);
        std::vector<int16_t> s(length);
        uint32_t got = 0;
        ASSERT_EQ(ADLIB_ReadAudioItem(item, 0, s.data(), length, &got), ADLIB_OK);
        EXPECT_EQ(got, length);
        // The tones peak at half of full scale, 0.5 * 32768 = 16384.
        double peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<double>(v)));
        EXPECT_NEAR(peak, 16384, 1500);  // the channels are averaged, not added
    }
}

TEST_F(AudioItems, ReadsArePartialAtTheEndAndEmptyPastIt) {
    int32_t item = 0;
    ASSERT_EQ(ADLIB_FindAudioItem("tone16.flac", &item), ADLIB_OK);
    std::vector<int16_t> s(100);
    uint32_t got = 0;
    // The item has 4000 samples, so a read of 100 from 3990 delivers the last 10 and still
    // succeeds.
    EXPECT_EQ(ADLIB_ReadAudioItem(item, 3990, s.data(), 100, &got), ADLIB_OK);
    EXPECT_EQ(got, 10u);
    EXPECT_EQ(ADLIB_ReadAudioItem(item, 5000, s.data(), 100, &got), ADLIB_OK);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(ADLIB_ReadAudioItem(0, 0, s.data(), 100, &got), ADLIB_BADARG);
    EXPECT_EQ(ADLIB_ReadAudioItem(99, 0, s.data(), 100, &got), ADLIB_BADARG);
}

TEST_F(AudioItems, NumberedItemsServeBackgroundAudio) {
    int32_t item = 0;
    EXPECT_EQ(ADLIB_FindAudioItemByNumber(7, &item), ADLIB_OK);
    EXPECT_GT(item, 0);
    // 8 is an acceptable number without a file, hence not found; 0 and 10001 are rejected as
    // arguments.
    EXPECT_EQ(ADLIB_FindAudioItemByNumber(8, &item), ADLIB_NOTFOUND);
    EXPECT_EQ(ADLIB_FindAudioItemByNumber(0, &item), ADLIB_BADARG);
    EXPECT_EQ(ADLIB_FindAudioItemByNumber(10001, &item), ADLIB_BADARG);
}

TEST_F(AudioItems, ReferencesOutsideTheDirectoryAreRefused) {
    vela_test::MakeDirs(dir.file("sub"));
    // A real sound, so that its refusal below cannot be put down to an unreadable file.
    WriteTone(dir.file("sub/inner.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1, 0.1);
    int32_t item = 0;
    for (const std::string &ref :
         {dir.file("tone.wav"), std::string("../tone.wav"), std::string("sub/../tone.wav"), std::string("..\\tone.wav"),
          std::string("c:\\tone.wav"), std::string("sub/inner.wav"), std::string("")}) {
        SCOPED_TRACE(ref);
        EXPECT_EQ(ADLIB_FindAudioItem(ref.c_str(), &item), ADLIB_NOTFOUND);
        EXPECT_EQ(item, 0);
    }
    EXPECT_TRUE(Logged("refused"));
    EXPECT_EQ(ADLIB_FindAudioItem("./tone.wav", &item), ADLIB_OK);
}

TEST_F(AudioItems, UnreadableAndUnknownItemsAreLoggedAndSkipped) {
    int32_t item = 0;
    EXPECT_EQ(ADLIB_FindAudioItem("nothing.wav", &item), ADLIB_NOTFOUND);
    EXPECT_TRUE(Logged("{nothing.wav} not found"));
    EXPECT_EQ(ADLIB_FindAudioItem("notes.txt", &item), ADLIB_NOTFOUND);
    ASSERT_EQ(ADLIB_FindAudioItem("broken", &item), ADLIB_OK);
    // Starts at 1 so that the zero below proves the failing call wrote it.
    uint32_t length = 1;
    EXPECT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_UNREADABLE);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(Logged("{broken.wav} cannot be read"));
    // The other items are still there.
    ASSERT_EQ(ADLIB_FindAudioItem("tone", &item), ADLIB_OK);
    EXPECT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_OK);
}

// Uses EXPECT because ASSERT cannot return from a function with a result. If the lookup fails, the
// test is already marked as failed.
std::vector<int16_t> ReadItem(const char *name) {
    int32_t item = 0;
    uint32_t length = 0;
    EXPECT_EQ(ADLIB_FindAudioItem(name, &item), ADLIB_OK) << name;
    EXPECT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_OK) << name;
    std::vector<int16_t> s(length);
    uint32_t got = 0;
    EXPECT_EQ(ADLIB_ReadAudioItem(item, 0, s.data(), length, &got), ADLIB_OK) << name;
    s.resize(got);
    return s;
}

// NaN and infinite float samples read as silence, also through the
// resampler, where they would spoil their neighbours.
TEST_F(AudioItems, NanAndInfiniteSamplesReadAsSilence) {
    const float nan = std::nanf(""), inf = INFINITY;
    for (int rate : {16000, 44100}) {
        SCOPED_TRACE(rate);
        std::vector<float> tone(2000), zeroed;
        for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
        zeroed = tone;
        for (size_t at : {0, 1, 700, 701, 1500, 1999}) {
            // The remainder picks the kind: 0 and 1500 get NaN, 1, 700 and 1999 get infinity, 701
            // gets minus infinity. Both ends of the item are covered.
            tone[at] = at % 3 == 0 ? nan : at % 3 == 1 ? inf : -inf;
            zeroed[at] = 0.0f;
        }
        const std::string bad = "bad" + std::to_string(rate) + ".wav";
        const std::string good = "good" + std::to_string(rate) + ".wav";
        WriteFloats(dir.file(bad), rate, tone);
        WriteFloats(dir.file(good), rate, zeroed);
        ASSERT_EQ(ADLIB_LoadAudioItems((dir.path() + "/").c_str()), ADLIB_OK);
        const std::vector<int16_t> read = ReadItem(bad.c_str());
        // Keeps two empty results from passing as equal; 2000 samples at 44.1 kHz still leave
        // about 725.
        EXPECT_GT(read.size(), 500u);
        EXPECT_EQ(read, ReadItem(good.c_str()));
    }
}

// An item must hold samples after it is brought to 16 kHz: a single frame
// at 44.1 kHz resamples to none and is refused as an empty file is.
TEST_F(AudioItems, ItemsWithNoSamplesAfterResamplingAreRefused) {
    WriteFloats(dir.file("empty.wav"), 16000, {});
    WriteFloats(dir.file("oneframe.wav"), 44100, {0.5f});
    WriteFloats(dir.file("oneframe16.wav"), 16000, {0.5f});
    ASSERT_EQ(ADLIB_LoadAudioItems((dir.path() + "/").c_str()), ADLIB_OK);
    for (const char *name : {"empty.wav", "oneframe.wav"}) {
        SCOPED_TRACE(name);
        int32_t item = 0;
        // The lookup still succeeds; the refusal comes when the length is asked for.
        ASSERT_EQ(ADLIB_FindAudioItem(name, &item), ADLIB_OK);
        uint32_t length = 1;
        EXPECT_EQ(ADLIB_GetAudioItemLength(item, &length), ADLIB_UNREADABLE);
        EXPECT_EQ(length, 0u);
        EXPECT_TRUE(Logged(std::string("{") + name + "} cannot be read"));
    }
    EXPECT_EQ(ReadItem("oneframe16.wav"), std::vector<int16_t>{16384});
}

TEST_F(AudioItems, FreeForgetsEveryItemAndAMissingDirectoryLoadsNone) {
    // TearDown frees once more, so this test also frees when nothing is loaded.
    ADLIB_FreeAudioItems();
    int32_t item = 0;
    EXPECT_EQ(ADLIB_FindAudioItem("tone.wav", &item), ADLIB_NOTFOUND);
    EXPECT_EQ(ADLIB_LoadAudioItems((dir.path() + "/missing/").c_str()), ADLIB_NOTFOUND);
    EXPECT_EQ(ADLIB_FindAudioItem("tone.wav", &item), ADLIB_NOTFOUND);
    EXPECT_EQ(ADLIB_LoadAudioItems(nullptr), ADLIB_NOTFOUND);
}

}  // namespace
