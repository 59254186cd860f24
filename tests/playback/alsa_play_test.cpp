// Players on the ALSA backend without a sound card: ALSA's own null PCM,
// and a PCM of ALSA's file plug-in over null from a private configuration,
// whose file shows the bytes the backend handed to ALSA.
#include <optional>

#include "alsa_tap.h"
#include "playback_fixture.h"

namespace vela_test {
namespace {

class AlsaPlayback : public PlaybackTest {
protected:
    void SetUp() override {
        tap_.emplace();
        PlaybackTest::SetUp();
    }
    void TearDown() override {
        PlaybackTest::TearDown();
        tap_.reset();
    }
    std::optional<AlsaTap> tap_;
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
    EXPECT_EQ(tap_->Bytes(), reference);
}

}  // namespace
}  // namespace vela_test
