// Players on the ALSA backend without a sound card: ALSA's own null PCM,
// and a PCM of ALSA's file plug-in over null from a private configuration,
// whose file shows the bytes the backend handed to ALSA.
#include <alsa/asoundlib.h>

#include <cstdlib>

#include "playback_fixture.h"

namespace vela_test {
namespace {

class AlsaPlayback : public PlaybackTest {
protected:
    void SetUp() override {
        raw_ = conf_.file("tap.raw");
        const std::string conf = conf_.file("alsa.conf");
        WriteFile(conf, ReadFile("/usr/share/alsa/alsa.conf") + "\npcm.tap { type file; slave.pcm \"null\"; file \"" +
                            raw_ + "\"; format \"raw\" }\n");
        setenv("ALSA_CONFIG_PATH", conf.c_str(), 1);
        snd_config_update_free_global();
        PlaybackTest::SetUp();
    }
    void TearDown() override {
        PlaybackTest::TearDown();
        unsetenv("ALSA_CONFIG_PATH");
        snd_config_update_free_global();
    }
    TempDir conf_;
    std::string raw_;
};

TEST_F(AlsaPlayback, NullPcmPlaysTheWholeText) {
    UseDevice("alsa:null");
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    EXPECT_EQ(Play(p, "abcdefghijkl", PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(notes.All().front(), (Note{NOTIFY_BEGIN, 12}));
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(notes.CountOf(NOTIFY_SENTBEGIN), 3u);
}

TEST_F(AlsaPlayback, FilePluginReceivesTheSessionsAudio) {
    UseVoice(kLongVoice);
    const char *text = "abcdefghijklmnop";
    const std::string reference = PullAudio(text);
    ASSERT_EQ(reference.size(), 4u * 3200u);
    UseDevice("alsa:tap");
    Notes notes;
    const uint32_t p = PlayerWithCallback(notes);
    ASSERT_EQ(Play(p, text, PLAYMODE_ASYNC), ERR_NONE);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_END));
    ASSERT_TRUE(WaitIdle(p));
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(ReadFile(raw_), reference);
}

}  // namespace
}  // namespace vela_test
