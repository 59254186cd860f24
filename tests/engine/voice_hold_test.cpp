// Voice holds and engine sessions as objects, against the real test engine:
// a hold gives its take back exactly once (never from a moved-from or empty
// hold, never after Keep), and an engine session is stopped exactly once,
// by Stop or when it goes.
#include <utility>

#include "engine/engine_session.h"
#include "engine/voice_hold.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

class VoiceHolds : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        engineIndex_ = AddEngine(VELA_TEST_ENGINE);
    }
    int32_t engineIndex_ = -1;
};

TEST_F(VoiceHolds, OnlyTheLastOwnerGivesTheTakeBackAndThenTheEngineMayEnd) {
    const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_);
    const int32_t b = AddVoice(kVoiceB, "Bert", engineIndex_);
    {
        vela::VoiceHold first = vela::VoiceHold::Take(a);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.engine(), engineIndex_);
        EXPECT_TRUE(first.calls().OffersSessions());
        EXPECT_STREQ(first.EnginePath(), VELA_TEST_ENGINE);
        EXPECT_EQ(engine().Calls("Init ").size(), 1u);
        vela::VoiceHold moved = std::move(first);
        EXPECT_FALSE(first);
        EXPECT_EQ(LoadRef(a), 1);
        {
            vela::VoiceHold last = std::move(moved);
            vela::VoiceHold other = vela::VoiceHold::Take(b);
            other = std::move(last);  // gives Bert back, now holds Anna
            EXPECT_EQ(LoadRef(b), 0);
            EXPECT_EQ(LoadRef(a), 1);
            EXPECT_TRUE(LogHas(std::string("EngineEnd: {") + kVoiceA +
                               "} still used, Engine is Not Ended! EngineDLL: " + VELA_TEST_ENGINE + "\n"));
        }
        EXPECT_EQ(LoadRef(a), 0);
        EXPECT_TRUE(LogHas(std::string("VoiceEnd: {") + kVoiceA + "} Voice is Freed Success!\n"));
        EXPECT_TRUE(LogHas(std::string("EngineEnd: Engine is Freed Success! EngineDLL: ") + VELA_TEST_ENGINE + "\n"));
    }
    // The moved-from holds went without a word.
    EXPECT_EQ(LogCount("RefCount is already 0"), 0u);
    // The engine stays started for the next take.
    EXPECT_TRUE(vela::LoadedEngineState(engineIndex_).bStarted);
}

TEST_F(VoiceHolds, AFailedTakeIsEmptyAndAKeptTakeWaitsForTheEnd) {
    const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_);
    {
        vela::VoiceHold none = vela::VoiceHold::Take(a + 1);
        EXPECT_FALSE(none);
        EXPECT_STREQ(none.EnginePath(), "");
        EXPECT_FALSE(none.calls().OffersSessions());
        vela::VoiceHold kept = vela::VoiceHold::Take(a);
        ASSERT_TRUE(kept);
        kept.Keep();
        EXPECT_FALSE(kept);
    }
    EXPECT_EQ(LoadRef(a), 1);
    vela::VoiceEndAll();
    EXPECT_EQ(LoadRef(a), 0);
    EXPECT_EQ(LogCount("RefCount is already 0"), 0u);
}

TEST_F(VoiceHolds, AnEngineSessionIsStoppedOnceByWhoeverOwnsItLast) {
    AddVoice(kVoiceA, "Anna", engineIndex_);
    AddVoice(kVoiceB, "Bert", engineIndex_, "fail-stop");
    TextSegment *list = BuildList({{"abcd", kVoiceA}, {"efgh", kVoiceB}});
    const int32_t openBefore = engine().openSessions();  // the engine outlives each test
    {
        const vela::VoiceHold anna = vela::VoiceHold::Take(0);
        vela::EngineSession session;
        EXPECT_FALSE(session);
        ASSERT_EQ(session.Open(anna, list), 0);
        EXPECT_TRUE(session);
        std::vector<uint8_t> block(1024);
        uint32_t len = static_cast<uint32_t>(block.size()), pos = 0;
        InsertInfo info[4];
        int32_t count = 4;
        EXPECT_EQ(session.NextBlock(block.data(), &len, 0, &pos, info, &count), ERR_MORETEXT);
        block.resize(len);
        EXPECT_EQ(block, EngineBlock(0, 0));
        vela::EngineSession owner = std::move(session);
        EXPECT_FALSE(session);
        EXPECT_EQ(engine().openSessions(), openBefore + 1);
    }
    EXPECT_EQ(engine().openSessions(), openBefore);
    EXPECT_EQ(engine().Calls("SessionStop ").size(), 1u);

    // A refused stop leaves the session open for the next Stop; the free
    // step's Close forgets it whatever the engine says.
    {
        const vela::VoiceHold bert = vela::VoiceHold::Take(1);
        vela::EngineSession session;
        ASSERT_EQ(session.Open(bert, list->pNext), 0);
        EXPECT_EQ(session.Stop(), TE_FAIL_CODE);
        EXPECT_TRUE(session);
        EXPECT_EQ(session.Close(), TE_FAIL_CODE);
        EXPECT_FALSE(session);
        EXPECT_EQ(session.Stop(), 0);
    }
    EXPECT_EQ(engine().Calls("SessionStop ").size(), 3u);
    vela::FreeSegmentList(list);
}

}  // namespace
}  // namespace vela_test
