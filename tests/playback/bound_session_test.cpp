// Stopping an asynchronous session waits for the playback loops bound to
// it (the player layer's wait handed to the session stop), in process.
#include <cstdlib>

#include "playback/audio_device.h"
#include "playback/play_calls.h"
#include "playback/play_registry.h"
#include "playback_fixture.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

class BoundSession : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        setenv("VELA_AUDIO_DEVICE", "null", 1);
    }
    void TearDown() override {
        unsetenv("VELA_AUDIO_DEVICE");
        SessionFixture::TearDown();
    }
};

TEST_F(BoundSession, AsyncSessionStopWaitsForItsPlayback) {
    AddVoice(kVoiceA, "Anna", AddEngine(VELA_TEST_ENGINE), "samples=1600");
    const uint32_t p = vela::PlayerCreate();
    ASSERT_NE(p, 0u);
    Notes notes;
    ASSERT_EQ(vela::PlayerSetPlay(p, vela::kWaveMapper, 0, Notes::Callback, reinterpret_cast<uintptr_t>(&notes)),
              ERR_NONE);
    ASSERT_EQ(vela::PlayerPlay(p, "abcdefghijkl", PLAYMODE_ASYNC), ERR_NONE);
    ASSERT_TRUE(notes.WaitForCode(NOTIFY_SENTBEGIN));
    // Bind the running player to an asynchronous session of its own.
    const uint32_t other = Start("abcd", 0, nullptr, PLAYMODE_ASYNC);
    vela::Players().Find(p)->session.store(other);
    EXPECT_EQ(vela::SessionStop(other), ERR_NONE);
    EXPECT_EQ(vela::PlayerStatus(p), PLAYSTATUS_IDLE);
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    EXPECT_EQ(vela::PlayerDestroy(p), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
