// The segment driver against the real test engine: blocks and insert
// information of one segment, every format against the converter, reserve
// bytes, engine overruns, voice runs over hand-made segment lists, read
// position across text buffers, empty blocks and segments, engine errors.
#include "audio/convert.h"
#include "session/session_table.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// Fixture for the driver tests: SetUp registers the test engine, and each test adds voices on it
// before starting a session. With no extra setting a voice gives one block per four bytes of text,
// which is where the read positions expected below come from.
class Driver : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        engineIndex_ = AddEngine(VELA_TEST_ENGINE);
    }
    // Only valid for the current catalogue, so a test that calls NewCatalogue must add the engine
    // again and store the new index before it adds voices.
    int32_t engineIndex_ = -1;
};

// Ten bytes are read as 4 + 4 + 2, so three pulls return audio with ERR_MORETEXT. The end is known
// only when the engine is asked once more, so a fourth, empty pull returns ERR_NONE.
TEST_F(Driver, OneSegmentGivesTheEnginesBlocksThenEndsThenRefuses) {
    const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_);
    const uint32_t id = Start("abcdefghij");
    const std::vector<Pulled> blocks = PullAll(id);
    ASSERT_EQ(blocks.size(), 4u);
    const uint32_t positions[] = {4, 8, 10};
    for (uint32_t b = 0; b < 3; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(blocks[b].rc, ERR_MORETEXT);
        EXPECT_EQ(blocks[b].audio, EngineBlock(0, b));
        ASSERT_EQ(blocks[b].info.size(), 1u);
        // The record type alternates with the block number: 0, 1, 0.
        EXPECT_EQ(blocks[b].info[0].nInfoType, b % 2);
        EXPECT_EQ(blocks[b].info[0].dwInfoValue, positions[b]);
        EXPECT_EQ(blocks[b].info[0].dwInfoOffset, TestEngineInfoOffset(b, TE_DEFAULT_SAMPLES));
        EXPECT_EQ(blocks[b].readBytes, positions[b]);
        // The two voice buffers are used in turn, so block 2 lands in the buffer block 0 came in.
        // A block's bytes have to be consumed or copied before its buffer is used again.
        EXPECT_EQ(blocks[b].buffer, vela::SessionAcquire(id).get()->pVoiceBuf[b % 2]);
    }
    EXPECT_EQ(blocks[3].rc, ERR_NONE);
    // The pull that reports the end has already given the voice back; the reference does not wait
    // for the session to be stopped.
    EXPECT_EQ(LoadRef(a), 0);

    void *data = nullptr;
    uint32_t len = 77;
    // After the end there is no current segment, so a further request is refused with
    // ERR_PLAYSTATE instead of reporting ERR_NONE again. The read position can still be asked for
    // and stays at 10.
    EXPECT_EQ(vela::SessionGetData(vela::SessionAcquire(id).get(), 0, &data, &len, 0, nullptr, nullptr), ERR_PLAYSTATE);
    EXPECT_TRUE(LogHas("GetData: pSession->pCurSegment is null!\n"));
    uint32_t bytes = 0;
    EXPECT_EQ(vela::SessionGetReadBytes(id, &bytes), ERR_NONE);
    EXPECT_EQ(bytes, 10u);

    // The numbers after the voice are the segment's offset in its text buffer and its length.
    // GetData 3 is the request that finds the end, and the engine session is stopped right after
    // it.
    const std::vector<std::string> expected = {std::string("SessionStart ") + kVoiceA + " 0 10",
                                               "GetData 0 0",
                                               "GetData 0 1",
                                               "GetData 0 2",
                                               "GetData 0 3",
                                               "SessionStop 0"};
    std::vector<std::string> session;
    // rfind with position 0 tests for a prefix, so this keeps the session and data calls in order
    // and drops other calls such as Init.
    for (const std::string &c : engine().Calls())
        if (c.rfind("Session", 0) == 0 || c.rfind("GetData", 0) == 0) session.push_back(c);
    EXPECT_EQ(session, expected);
    EXPECT_TRUE(LogHas("GetData: return = 16, dwLen = 320, nInsertInfo = 1 \n"));
    EXPECT_TRUE(LogHas("Now g_bRemote = 0. Use Local Engine.\n"));
}

TEST_F(Driver, EveryFormatConvertsEachBlockAsTheConverterDoes) {
    // A block size of 100 exceeds the eight bytes of text, so one pull reads everything and the
    // next one reports the end.
    AddVoice(kVoiceA, "Anna", engineIndex_, "block=100");
    for (int32_t f = 0; f < FORMAT_COUNT; ++f) {
        SCOPED_TRACE(f);
        const uint32_t id = Start("abcdefgh", f);
        std::vector<uint8_t> expected = EngineBlock(0, 0);
        // The converter works in place and returns the new byte count. No format is wider or
        // faster than the engine's 16-bit 16 kHz audio, so the resize only keeps or shortens the
        // vector.
        expected.resize(vela::ConvertAudioFormat(f, 16000, expected.data(), static_cast<uint32_t>(expected.size())));
        const Pulled p = Pull(id);
        ASSERT_EQ(p.rc, ERR_MORETEXT);
        EXPECT_EQ(p.audio, expected);
        ASSERT_EQ(p.info.size(), 1u);
        // Record offsets survive only where the audio keeps the engine's own layout; in every
        // other format they are delivered as 0, while the text position in dwInfoValue is kept.
        const bool keeps = f == FORMAT_DEFAULT || f == FORMAT_PCM16_16K;
        EXPECT_EQ(p.info[0].dwInfoOffset, keeps ? TestEngineInfoOffset(0, TE_DEFAULT_SAMPLES) : 0u);
        EXPECT_EQ(p.info[0].dwInfoValue, 8u);
        EXPECT_EQ(Pull(id).rc, ERR_NONE);
        Stop(id);
    }
}

TEST_F(Driver, ReserveBytesStayUntouchedAndAreNotCounted) {
    AddVoice(kVoiceA, "Anna", engineIndex_);
    // One format passed through, one resampled and one ADPCM: each has to leave the reserve alone.
    for (int32_t f : {FORMAT_DEFAULT, FORMAT_PCM16_8K, FORMAT_VOX_8K}) {
        SCOPED_TRACE(f);
        const uint32_t id = Start("abcd", f);
        vela::VELASESSION *s = vela::SessionAcquire(id).get();
        // The buffer is filled with a pattern before the pull, so a write into the reserve would
        // show up in the comparison of its 44 bytes.
        memset(s->pVoiceBuf[0], 0xAB, s->dwVoiceBufSize);
        const Pulled p = Pull(id, 0, 44);
        ASSERT_EQ(p.rc, ERR_MORETEXT);
        EXPECT_EQ(p.buffer, s->pVoiceBuf[0]);
        // The returned pointer is the start of the buffer, reserve included; the audio begins 44
        // bytes further on.
        EXPECT_EQ(std::vector<uint8_t>(p.buffer, p.buffer + 44), std::vector<uint8_t>(44, 0xAB));
        std::vector<uint8_t> expected = EngineBlock(0, 0);
        expected.resize(vela::ConvertAudioFormat(f, 16000, expected.data(), static_cast<uint32_t>(expected.size())));
        EXPECT_EQ(p.audio, expected);
        Stop(id);
    }
}

// The room after the reserve must hold one sample of the engine's audio
// (the ADPCM formats also their coded silence); with less the engine could
// hand out nothing and the request would repeat for ever.
TEST_F(Driver, ReserveLeavingNoRoomForOneSampleIsRefused) {
    AddVoice(kVoiceA, "Anna", engineIndex_);
    VelaConfig cfg = Config(kVoiceA);
    cfg.nVoiceBufSize = 16;
    // nVoiceBufSize counts units of 1024 bytes, so 16 gives 16384 bytes.
    const int32_t size = 16 * 1024;
    struct Case {
        int32_t format, reserve, rc;
        size_t bytes;  // audio handed out with 16
    };
    // The engine writes 16-bit samples before any conversion, so one free byte is too little even
    // for the 8-bit formats. Two free bytes hold one sample, which comes out as 2 bytes in 16-bit
    // PCM and as 1 byte in PCM8_16K. For VOX_8K even 127 free bytes are refused.
    const Case cases[] = {
        {FORMAT_DEFAULT, size - 1, ERR_INVALIDPARAM, 0}, {FORMAT_PCM16_16K, size - 1, ERR_INVALIDPARAM, 0},
        {FORMAT_ALAW_8K, size - 1, ERR_INVALIDPARAM, 0}, {FORMAT_PCM8_11K, size - 1, ERR_INVALIDPARAM, 0},
        {FORMAT_VOX_8K, size - 127, ERR_INVALIDPARAM, 0}, {FORMAT_DEFAULT, size, ERR_INVALIDPARAM, 0},
        {FORMAT_DEFAULT, size - 2, ERR_MORETEXT, 2},      {FORMAT_PCM16_16K, size - 2, ERR_MORETEXT, 2},
        {FORMAT_PCM8_16K, size - 2, ERR_MORETEXT, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", reserve " << c.reserve);
        const uint32_t id = Start("abcd", c.format, &cfg);
        const Pulled p = Pull(id, 0, c.reserve);
        EXPECT_EQ(p.rc, c.rc);
        EXPECT_EQ(p.audio.size(), c.bytes);
        Stop(id);
    }
}

// The engine reports more than it was given room for. The buffer has 16384 bytes, of which 100 are
// reserved, leaving 16284; the reported 16484 bytes are cut to that, and the six records to the
// one the session has space for.
TEST_F(Driver, EngineCountsBeyondTheBuffersAreCut) {
    AddVoice(kVoiceA, "Anna", engineIndex_, "overrun");
    VelaConfig cfg = Config(kVoiceA);
    cfg.nVoiceBufSize = 16;
    cfg.nInsertInfoSize = 1;
    const uint32_t id = Start("abcdefgh", 0, &cfg);
    const Pulled p = Pull(id, 1, 100);
    ASSERT_EQ(p.rc, ERR_MORETEXT);
    EXPECT_EQ(p.audio.size(), 16u * 1024u - 100u);
    EXPECT_EQ(p.info.size(), 1u);
    EXPECT_TRUE(LogHas(std::string("GetData: ") + VELA_TEST_ENGINE +
                       " TTSENGINE_SessionGetData returned dwLen = 16484, nInsertInfo = 6 beyond its buffers!\n"));
}

// Neighbouring segments with the same voice share one load. The list runs A, A, B, A, so A is
// loaded twice and B once, and the old voice is released by the time the new one delivers its
// block.
TEST_F(Driver, VoicesAreTakenAndReleasedPerRunOfSegments) {
    const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_);
    const int32_t b = AddVoice(kVoiceB, "Bert", engineIndex_);
    const uint32_t id = Start("x");
    TextSegment *list = BuildList({{"abcd", kVoiceA}, {"efgh", kVoiceA}, {"ijkl", kVoiceB}, {"mnop", kVoiceA}});
    list->CurConfig.nSpeed = 9;  // as if the engine changed it while reading
    ReplaceSegments(id, list);

    struct Step {
        uint32_t readBytes;
        int32_t refA, refB;
    };
    // Each segment has a text buffer of its own, so the read position adds up across them: 4, 8,
    // 12, 16. At any step just one of the two voices holds a reference.
    const Step steps[] = {{4, 1, 0}, {8, 1, 0}, {12, 0, 1}, {16, 1, 0}};
    for (const Step &st : steps) {
        SCOPED_TRACE(st.readBytes);
        const Pulled p = Pull(id);
        ASSERT_EQ(p.rc, ERR_MORETEXT);
        EXPECT_EQ(p.audio, EngineBlock(0, 0));  // every piece has its own buffer at offset 0
        EXPECT_EQ(p.readBytes, st.readBytes);
        EXPECT_EQ(LoadRef(a), st.refA);
        EXPECT_EQ(LoadRef(b), st.refB);
    }
    EXPECT_EQ(Pull(id).rc, ERR_NONE);
    EXPECT_EQ(LoadRef(a), 0);
    EXPECT_EQ(LoadRef(b), 0);
    EXPECT_EQ(LogCount(std::string("VoiceInit: {") + kVoiceA + "} Voice is Loaded Success!\n"), 2u);
    EXPECT_EQ(LogCount(std::string("VoiceInit: {") + kVoiceB + "} Voice is Loaded Success!\n"), 1u);
    EXPECT_EQ(LogCount("Alreay inited"), 0u);
    EXPECT_EQ(LogCount(std::string("VoiceEnd: {") + kVoiceA + "} Voice is Freed Success!\n"), 2u);
    // Three voice loads share a single initialisation of the engine.
    EXPECT_EQ(engine().Calls("Init ").size(), 1u);

    // The running settings were carried from segment to segment.
    ASSERT_NE(DriverOf(id), nullptr);
    for (const TextSegment *seg = DriverOf(id)->first(); seg; seg = seg->pNext) EXPECT_EQ(seg->CurConfig.nSpeed, 9);
    uint32_t bytes = 0;
    vela::SessionGetReadBytes(id, &bytes);
    EXPECT_EQ(bytes, 16u);
}

// Both segments point into one 12-byte buffer, split at 4. Engine positions are relative to the
// buffer, so they are reported as they are: 4, 8, 12. Adding the first segment's 4 bytes to the
// second's positions would count them twice and give 8 and 12 for its two blocks.
TEST_F(Driver, SegmentsOfOneTextBufferCountItsPositionOnce) {
    AddVoice(kVoiceA, "Anna", engineIndex_);
    AddVoice(kVoiceB, "Bert", engineIndex_);
    const uint32_t id = Start("x");
    TextSegment *list = BuildList({{"abcdefghijkl", kVoiceA}});
    Split(list, 4, kVoiceB);
    ReplaceSegments(id, list);

    const std::vector<Pulled> blocks = PullAll(id);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].audio, EngineBlock(0, 0));
    // The first argument is the segment's offset in its buffer and the second the block number,
    // which starts again at 0 in each segment.
    EXPECT_EQ(blocks[1].audio, EngineBlock(4, 0));
    EXPECT_EQ(blocks[2].audio, EngineBlock(4, 1));
    EXPECT_EQ(blocks[0].readBytes, 4u);
    EXPECT_EQ(blocks[1].readBytes, 8u);
    EXPECT_EQ(blocks[2].readBytes, 12u);
    EXPECT_EQ(blocks[3].rc, ERR_NONE);
    EXPECT_EQ(blocks[3].readBytes, 12u);
    EXPECT_EQ(engine().Calls("SessionStart "),
              (std::vector<std::string>{std::string("SessionStart ") + kVoiceA + " 0 4",
                                        std::string("SessionStart ") + kVoiceB + " 4 8"}));
}

// The driver keeps asking the engine until there is audio or the text ends, so a caller never gets
// ERR_MORETEXT with nothing in it. The segment without text still has its engine session started
// and stopped, hence three of each for two audible blocks.
TEST_F(Driver, EmptyBlocksAndEmptySegmentsNeverSurface) {
    AddVoice(kVoiceA, "Anna", engineIndex_, "empty=3");
    AddVoice(kVoiceB, "Bert", engineIndex_);
    const uint32_t id = Start("x");
    ReplaceSegments(id, BuildList({{"abcd", kVoiceA}, {"", kVoiceB}, {"efgh", kVoiceB}}));
    const std::vector<Pulled> blocks = PullAll(id);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].audio, EngineBlock(0, 0));
    EXPECT_EQ(blocks[1].audio, EngineBlock(0, 0));
    EXPECT_EQ(blocks[2].rc, ERR_NONE);
    EXPECT_EQ(blocks[1].readBytes, 8u);
    EXPECT_EQ(engine().Calls("SessionStart ").size(), 3u);
    EXPECT_EQ(engine().Calls("SessionStop ").size(), 3u);
}

// The engine fails on the second data request, after reading 4 of 8 bytes. The caller sees no
// error: the same pull moves on to the next segment and returns its block.
TEST_F(Driver, EngineErrorMidSegmentEndsOnlyThatSegment) {
    AddVoice(kVoiceA, "Anna", engineIndex_, "fail-data=1");
    AddVoice(kVoiceB, "Bert", engineIndex_);
    const uint32_t id = Start("x");
    ReplaceSegments(id, BuildList({{"abcdefgh", kVoiceA}, {"ijkl", kVoiceB}}));
    const std::vector<Pulled> blocks = PullAll(id);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].rc, ERR_MORETEXT);
    EXPECT_EQ(blocks[1].rc, ERR_MORETEXT);
    EXPECT_EQ(blocks[1].readBytes, 8u);  // 4 read of the first text, 4 of the second
    EXPECT_EQ(blocks[2].rc, ERR_NONE);
    EXPECT_TRUE(LogHas("GetData: return = 99, dwLen = 0, nInsertInfo = 0 \n"));
}

TEST_F(Driver, EngineFailuresGiveEngineErrorAndStopStillCleansUp) {
    struct Case {
        const char *extra;
        // Pulls that succeed before the failure shows. A failing stop is met only once the segment
        // has been read, so its one block is delivered first.
        size_t blocksBefore;
        // Voice references held after the failed pulls. A failed start or stop keeps the loaded
        // voice until the session is stopped; a failed initialisation never took one.
        int32_t heldRef;
        std::string line;
    };
    const Case cases[] = {
        {"fail-start", 0, 1,
         std::string("GetData: ") + VELA_TEST_ENGINE + " TTSENGINE_SessionStart Error, Error code: 99!\n"},
        {"fail-stop", 1, 1,
         std::string("GetData: ") + VELA_TEST_ENGINE + " TTSENGINE_SessionStop Error, Error code: 99!\n"},
        {"fail-init", 0, 0, std::string("GetData: {") + kVoiceA + "} VoiceInit Error!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra);
        // Every case registers the same voice with a different setting, so each needs an empty
        // catalogue and a newly added engine.
        NewCatalogue();
        engineIndex_ = AddEngine(VELA_TEST_ENGINE);
        const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_, c.extra);
        const uint32_t id = Start("abcd");
        for (size_t i = 0; i < c.blocksBefore; ++i) ASSERT_EQ(Pull(id).rc, ERR_MORETEXT);
        EXPECT_EQ(Pull(id).rc, ERR_ENGINE);
        EXPECT_TRUE(LogHas(c.line));
        // Asking again fails the same way and takes no second reference.
        EXPECT_EQ(Pull(id).rc, ERR_ENGINE);
        EXPECT_EQ(LoadRef(a), c.heldRef);
        Stop(id);
        EXPECT_EQ(LoadRef(a), 0);
        EXPECT_EQ(vela::SessionCounterValue(), 0);
    }
    // The session left open by the failing stop was stopped again when freed.
    EXPECT_GE(engine().Calls("SessionStop ").size(), 3u);
}

TEST_F(Driver, UnknownVoiceOfASegment) {
    AddVoice(kVoiceA, "Anna", engineIndex_);
    // Changed before Start, which is given no configuration here and so takes the library's. The
    // unknown voice is reported by the first pull, when the segment needs it.
    snprintf(vela::G().config.VoiceID, sizeof vela::G().config.VoiceID, "%s", kUnknownVoice);
    const uint32_t id = Start("abcd");
    EXPECT_EQ(Pull(id).rc, ERR_NOVOICE);
    EXPECT_TRUE(LogHas(std::string("GetData: Can not Find index for ") + kUnknownVoice + "!\n"));
}

TEST_F(Driver, FreeingMidSegmentClosesTheEngineSessionAndReleasesTheVoice) {
    const int32_t a = AddVoice(kVoiceA, "Anna", engineIndex_);
    const int32_t openBefore = engine().openSessions();  // the engine outlives each test
    // Eight bytes take two blocks, so after one pull the engine session is still open and the
    // voice still held; Stop has to undo both.
    const uint32_t id = Start("abcdefgh");
    ASSERT_EQ(Pull(id).rc, ERR_MORETEXT);
    EXPECT_EQ(engine().openSessions(), openBefore + 1);
    EXPECT_EQ(LoadRef(a), 1);
    Stop(id);
    EXPECT_EQ(engine().openSessions(), openBefore);
    EXPECT_EQ(LoadRef(a), 0);
}

}  // namespace
}  // namespace vela_test
