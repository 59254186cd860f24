// Session calls: argument checks of the start, formats and buffer sizes, the
// id table (dead and forged ids), guards of the block request, stopping
// (also an asynchronous session with a worker), the busy end, remote form.
#include <atomic>
#include <thread>

#include "api/inner.h"
#include "runtime/workers.h"
#include "session/remote_backend.h"
#include "session/session_table.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

// Every test starts with one engine and one voice registered on top of the base fixture. The
// teardown zeroes nRefCount before the base teardown runs, because one test sets that count by
// hand and a fatal assertion could leave it before End() has brought it back down.
class SessionCalls : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        const int32_t e = AddEngine(VELA_TEST_ENGINE);
        AddVoice(kVoiceA, "Anna", e);
    }
    void TearDown() override {
        vela::G().nRefCount = 0;
        SessionFixture::TearDown();
    }
};

// Each row changes one argument of an otherwise plain start. The counter and the table size are
// checked after each row, so a refusal that leaked a session shows up at the row that caused it.
TEST_F(SessionCalls, StartRefusalsLeaveTheHandleZeroAndNothingAllocated) {
    VelaConfig oldVersion = Config(kVoiceA);
    oldVersion.wVersion = 3;
    const VelaConfig unknownVoice = Config(kUnknownVoice);
    const std::string missingFile = dir_.file("missing.txt");
    struct Case {
        const char *what;
        int32_t format;
        const VelaConfig *config;
        uint32_t flag;
        const char *text;
        int32_t rc;
    };
    const Case cases[] = {
        {"format 11", 11, nullptr, 0, "abc", ERR_INVALIDPARAM},
        {"format -1", -1, nullptr, 0, "abc", ERR_INVALIDPARAM},
        {"settings version 3", 0, &oldVersion, 0, "abc", ERR_INVALIDPARAM},
        {"settings with unknown voice", 0, &unknownVoice, 0, "abc", ERR_INVALIDPARAM},
        {"mode 0x3000", 0, nullptr, 0x3000, "abc", ERR_INVALIDPARAM},
        {"content 0x0300", 0, nullptr, 0x0300, "abc", ERR_INVALIDPARAM},
        {"reserved content", 0, nullptr, PLAYCONTENT_RESERVED, "abc", ERR_NOVOICE},
        {"missing text file", 0, nullptr, PLAYCONTENT_TEXTFILE, missingFile.c_str(), ERR_CONFIGFILE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs begin with values a start would not produce. The id must be overwritten with
        // 0 on refusal, while bits and rate must keep their -7, so a caller can't mistake a
        // refused start for one that reported a format.
        uint32_t id = 0xDEADu;
        int32_t bits = -7, rate = -7;
        EXPECT_EQ(vela::SessionStart(c.text, &id, c.format, c.config, c.flag, &bits, &rate), c.rc);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(bits, -7);
        EXPECT_EQ(rate, -7);
        EXPECT_EQ(vela::SessionCounterValue(), 0);
        EXPECT_EQ(vela::SessionTableSize(), 0u);
    }
    // The reserved content (0x200) and the missing file (0x100) are refused while the text is
    // being fetched, and that step logs the code, the content bits and the text or path it was
    // given.
    EXPECT_TRUE(LogHas("SessionStart: GetContent Error! Code: 24, Play Content: 0x200, Text: abc\n"));
    EXPECT_TRUE(LogHas("SessionStart: GetContent Error! Code: 47, Play Content: 0x100, Text: " + missingFile + "\n"));

    // The check for an initialised library is made through the inner call, not the vela:: one used
    // in the loop. It has to clear the id as well.
    vela::G().bInitialised = 0;
    uint32_t id = 0xDEADu;
    EXPECT_EQ(vela::inner::SessionStart("abc", &id, 0, nullptr, 0, nullptr, nullptr), ERR_NOTINIT);
    EXPECT_EQ(id, 0u);
}

// A text no reader accepts: the session is not made, and the text is logged
// as caller text is, at detail level and never as UTF-16 big-endian bytes.
TEST_F(SessionCalls, RefusedTextIsTracedAtDetailLevelOnly) {
    VelaConfig ssml = Config(kVoiceA);
    ssml.nTagMode = 2;
    VelaConfig ssmlBigEndian = ssml;
    ssmlBigEndian.nCodePage = 1201;
    // The explicit length keeps the embedded zeros: the bytes are 00 6E 00 6F 00 00, which is "no"
    // in big-endian units plus a zero unit. Built without the length, the string would end at its
    // first byte and be empty.
    const std::string wide("\0n\0o\0\0", 6);
    struct Case {
        int32_t level;
        const VelaConfig *config;
        const char *text;
        const char *textLine;  // expected after the error line, null: none
    };
    const Case cases[] = {
        {3, &ssml, "not markup at all", "DETAIL:not markup at all\n"},
        {3, &ssmlBigEndian, wide.c_str(), "DETAIL:<IFD>Can't Log Unicode_BE text!\n"},
        {1, &ssml, "not markup at all", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.level);
        // The level is set both in the configured log and in the live logger. Emptying the file
        // matters because the last row demands that the text is absent, and the first row has just
        // logged that same text.
        vela::SetConfiguredLog(logPath_.c_str(), c.level);
        vela::LogSetLevel(&vela::LibraryLog(), vela::MapLogLevel(c.level));
        WriteFile(logPath_, "");
        uint32_t id = 0xDEADu;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(vela::SessionStart(c.text, &id, 0, c.config, 0, &bits, &rate), ERR_MARKUP);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(vela::SessionTableSize(), 0u);
        const std::string log = Log();
        const size_t err = log.find("ERROR:SessionStart: Unable to ConvertTextToSegment.\n");
        ASSERT_NE(err, std::string::npos) << log;
        // Searching only from the error line onwards checks the order too: the text has to follow
        // the error. The level 1 row searches the whole log instead, since there the text may not
        // appear anywhere.
        const std::string after = log.substr(err);
        if (c.textLine) {
            EXPECT_NE(after.find(c.textLine), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("not markup at all"), std::string::npos) << log;
        }
    }
}

TEST_F(SessionCalls, EachFormatReportsItsBitsAndRate) {
    // Indexed by format number, as {bits, rate}: format 1 gives 4 bits at 6000, format 10 gives 16
    // bits at 11025. A new format needs a row here, or its expected values are zeros.
    const int32_t expected[FORMAT_COUNT][2] = {{16, 16000}, {4, 6000},  {4, 8000},   {8, 8000},  {8, 8000},  {8, 8000},
                                               {16, 8000},  {8, 16000}, {16, 16000}, {8, 11025}, {16, 11025}};
    for (int32_t f = 0; f < FORMAT_COUNT; ++f) {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        ASSERT_EQ(vela::SessionStart("abc", &id, f, nullptr, 0, &bits, &rate), ERR_NONE);
        EXPECT_EQ(bits, expected[f][0]) << f;
        EXPECT_EQ(rate, expected[f][1]) << f;
        EXPECT_EQ(vela::SessionAcquire(id).get()->nFormat, f);
        Stop(id);
    }
}

// Sizes come from the config passed to the start, or from the global settings when none is passed.
// nVoiceBufSize counts units of 1024 bytes, so 16 gives 16384, and zero selects the defaults of
// 131072 bytes and 100 records.
TEST_F(SessionCalls, BuffersAreSizedByTheSettingsInForce) {
    struct Case {
        int16_t kib, records;
        bool viaConfig;
        uint32_t bytes;
        int32_t cap;
    };
    const Case cases[] = {
        {0, 0, true, 131072, 100}, {16, 7, true, 16384, 7}, {1, 1, false, 1024, 1}, {0, 0, false, 131072, 100}};
    for (const Case &c : cases) {
        VelaConfig cfg = Config(kVoiceA);
        cfg.nVoiceBufSize = c.kib;
        cfg.nInsertInfoSize = c.records;
        const VelaConfig global = vela::G().config;
        // The global settings are replaced only around the start and put back before the checks,
        // so the sizes must have been fixed when the session was made.
        if (!c.viaConfig) vela::G().config = cfg;
        // Taken after the replacement, so it holds what the start saw. In the viaConfig rows it is
        // the untouched global, which the session is expected to store even though cfg decided its
        // sizes.
        const VelaConfig globalAtStart = vela::G().config;
        const uint32_t id = Start("abc", 0, c.viaConfig ? &cfg : nullptr);
        vela::G().config = global;
        const vela::VELASESSION *s = vela::SessionAcquire(id).get();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->dwVoiceBufSize, c.bytes);
        EXPECT_EQ(s->nInsertInfoCap, c.cap);
        // The second buffer of each pair begins exactly where the first ends. The offset is in
        // bytes for the voice buffers but in records for the insert info.
        EXPECT_EQ(s->pVoiceBuf[1], s->pVoiceBuf[0] + c.bytes);
        EXPECT_EQ(s->pInsertInfoBuf[1], s->pInsertInfoBuf[0] + c.cap);
        EXPECT_EQ(s->dwMagic, 0x414C4556u);
        // In little-endian memory 0x414C4556 is stored as 56 45 4C 41, which reads "VELA".
        EXPECT_EQ(memcmp(&s->dwMagic, "VELA", 4), 0);
        const vela::SegmentDriver *driver = DriverOf(id);
        ASSERT_NE(driver, nullptr);
        // Starting only builds the segment list and places the driver on its first segment. The
        // voice and the engine session stay unset until a block is asked for.
        EXPECT_FALSE(driver->voice());
        EXPECT_FALSE(driver->engineSession());
        EXPECT_NE(driver->first(), nullptr);
        EXPECT_EQ(driver->current(), driver->first());
        // A local session keeps a copy of the global settings.
        EXPECT_EQ(memcmp(&s->SessionConfig, &globalAtStart, sizeof(VelaConfig)), 0);
        Stop(id);
    }
}

TEST_F(SessionCalls, DeadAndForgedIdsAreRefused) {
    const uint32_t id = Start("abc");
    EXPECT_EQ(vela::SessionCounterValue(), 1);
    const uint32_t other = Start("def");
    EXPECT_NE(other, id);
    EXPECT_EQ(vela::SessionCounterValue(), 2);
    Stop(id);
    EXPECT_EQ(vela::SessionCounterValue(), 1);

    void *data = nullptr;
    uint32_t len = 0, bytes = 0;
    // Four kinds of bad id: one already stopped, zero, one beyond those handed out, and the
    // largest value. All three calls must refuse each of them in the same way.
    for (uint32_t dead : {id, 0u, other + 1000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(dead);
        EXPECT_EQ(vela::inner::SessionStop(dead), ERR_INVALIDSESSION);
        EXPECT_EQ(vela::inner::SessionGetData(dead, 0, &data, &len, 0, nullptr, nullptr), ERR_INVALIDSESSION);
        EXPECT_EQ(vela::inner::SessionGetReadBytes(dead, &bytes), ERR_INVALIDSESSION);
    }
    EXPECT_TRUE(LogHas("SessionGetReadBytes: Invalid Session ID.\n"));
    // On a live id the null output is what gets reported, so the two kinds of error stay distinct.
    EXPECT_EQ(vela::inner::SessionGetReadBytes(other, nullptr), ERR_INVALIDPARAM);
    // A fresh session never gets a recently freed id back.
    const uint32_t third = Start("ghi");
    EXPECT_NE(third, id);
    // The two counted sessions are other and third.
    EXPECT_EQ(vela::SessionCounterValue(), 2);
}

TEST_F(SessionCalls, StopWithoutTheMagicTouchesNothing) {
    const uint32_t id = Start("abc");
    vela::VELASESSION *s = vela::SessionAcquire(id).get();
    // Clearing the magic by hand leaves the id in the table but makes the session itself invalid.
    // The stop has to check this before it removes or counts down anything.
    s->dwMagic = 0;
    EXPECT_EQ(vela::inner::SessionStop(id), ERR_INVALIDSESSION);
    EXPECT_EQ(vela::SessionTableSize(), 1u);
    EXPECT_EQ(vela::SessionCounterValue(), 1);
    // With the magic restored the same id stops normally, which shows that the refused call had
    // left the session whole.
    s->dwMagic = vela::kSessionMagic;
    Stop(id);
    EXPECT_EQ(vela::SessionTableSize(), 0u);
}

// The first two rows fail on the session's mode, the others on an argument. The last two concern
// room in the default 131072-byte buffer: a reserve equal to the whole buffer, and one that leaves
// 100 bytes to an ADPCM session.
TEST_F(SessionCalls, BlockRequestGuards) {
    const uint32_t pull = Start("abc");
    const uint32_t pullAdpcm = Start("abc", FORMAT_VOX_8K);
    const uint32_t async = Start("abc", 0, nullptr, PLAYMODE_ASYNC);
    const uint32_t sync = Start("abc", 0, nullptr, PLAYMODE_SYNC);
    void *data = nullptr;
    uint32_t len = 0;
    struct Case {
        const char *what;
        uint32_t id;
        int32_t buf;
        void **data;
        uint32_t *len;
        int32_t reserve;
        int32_t rc;
    };
    const Case cases[] = {
        {"async session", async, 0, &data, &len, 0, ERR_SESSIONMODE},
        {"sync session", sync, 0, &data, &len, 0, ERR_SESSIONMODE},
        {"buffer 2", pull, 2, &data, &len, 0, ERR_INVALIDPARAM},
        {"buffer -1", pull, -1, &data, &len, 0, ERR_INVALIDPARAM},
        {"no data pointer", pull, 0, nullptr, &len, 0, ERR_INVALIDPARAM},
        {"no length pointer", pull, 0, &data, nullptr, 0, ERR_INVALIDPARAM},
        {"negative reserve", pull, 0, &data, &len, -1, ERR_INVALIDPARAM},
        {"reserve fills the buffer", pull, 1, &data, &len, 131072, ERR_INVALIDPARAM},
        {"no room for the ADPCM tail", pullAdpcm, 0, &data, &len, 131072 - 100, ERR_INVALIDPARAM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(vela::inner::SessionGetData(c.id, c.buf, c.data, c.len, c.reserve, nullptr, nullptr), c.rc);
        // Several rows share the pull session, so a refusal that kept the busy flag would turn the
        // following rows into ERR_BUSY.
        EXPECT_EQ(vela::SessionAcquire(c.id).get()->bBusy.load(), 0);
    }
    // Refusals leave the session usable; a reserve leaving room for one
    // block is accepted.
    const Pulled p = Pull(pull, 0, 131072 - 2 * TE_DEFAULT_SAMPLES);
    EXPECT_EQ(p.rc, ERR_MORETEXT);
    EXPECT_EQ(p.audio.size(), 2 * TE_DEFAULT_SAMPLES);

    // Setting the flag by hand stands for another call in progress, without needing a second
    // thread.
    vela::SessionAcquire(pull).get()->bBusy = 1;
    EXPECT_EQ(vela::inner::SessionGetData(pull, 0, &data, &len, 0, nullptr, nullptr), ERR_BUSY);
    vela::SessionAcquire(pull).get()->bBusy = 0;
}

TEST_F(SessionCalls, StoppingAnAsynchronousSessionWaitsForItsWorker) {
    const uint32_t id = Start("abc", 0, nullptr, PLAYMODE_ASYNC);
    vela::VELASESSION *s = vela::SessionAcquire(id).get();
    std::atomic<bool> finished{false};
    vela::Work work = vela::Work::Begin();
    // The work id is stored before the work runs, because the stop finds the worker to wait for
    // through synthWork.
    s->synthWork = work.id();
    ASSERT_EQ(vela::WorkRun(std::move(work),
                            [s, &finished](vela::Work &) {
                                while (s->bWaitStop.load() == 0) std::this_thread::yield();
                                // This is reached only once the stop has raised bWaitStop. A stop
                                // that returned without waiting could find finished still false,
                                // and would leave the worker using s and a local of this test.
                                finished = true;
                            }),
              ERR_NONE);
    Stop(id);
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(vela::SessionCounterValue(), 0);
}

TEST_F(SessionCalls, LastEndIsBusyWhileASessionIsOpen) {
    // The count is set directly to stand for one initialisation, so the next End() is the last
    // one. The refused call must leave it at 1 for the later End() to succeed.
    vela::G().nRefCount = 1;
    const uint32_t id = Start("abcdefgh");
    ASSERT_EQ(Pull(id).rc, ERR_MORETEXT);  // the voice is held now
    EXPECT_EQ(vela::inner::End(), ERR_BUSY);
    EXPECT_TRUE(vela::IsInitialised());
    EXPECT_EQ(vela::G().nRefCount, 1);
    Stop(id);
    // Stopping the session gives back the voice that the pull took. After that the same End() goes
    // through and empties the catalogue.
    EXPECT_EQ(LoadRef(0), 0);
    EXPECT_EQ(vela::inner::End(), ERR_NONE);
    EXPECT_FALSE(vela::IsInitialised());
    EXPECT_TRUE(vela::TheCatalogue().engines.empty());
}

TEST_F(SessionCalls, RemoteSessionsCopyTheTextAndAreNotCounted) {
    // Nothing is sent before a block is asked for: the address is never used.
    vela::InstallBackend(&vela::RemoteBackend::At(vela::RemoteAddress{}));
    VelaConfig cfg = Config(kVoiceA);
    cfg.nSpeed = 8;
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(vela::SessionStart("remote text", &id, FORMAT_ULAW_8K, &cfg, PLAYMODE_SYNC, &bits, &rate), ERR_NONE);
    sessions_.push_back(id);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(vela::SessionCounterValue(), 0);
    const vela::VELASESSION *s = vela::SessionAcquire(id).get();
    ASSERT_NE(s, nullptr);
    const vela::RemoteStream *stream = StreamOf(id);
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->text(), "remote text");
    // A remote session keeps the settings passed to the start, unlike a local one, which stores
    // the global ones.
    EXPECT_EQ(s->SessionConfig.nSpeed, 8);
    EXPECT_EQ(s->dwPlayMode, static_cast<uint32_t>(PLAYMODE_SYNC));
    // The length is 0 although the text has 11 characters: the text is held by the stream, not as
    // local segments.
    EXPECT_EQ(vela::SessionTextLength(*s), 0u);

    // UTF-16 text is copied by 16-bit units up to the zero unit.
    cfg.nCodePage = 1200;
    const char16_t wide[] = u"h\u00e9llo";
    uint32_t wideId = 0;
    ASSERT_EQ(vela::SessionStart(reinterpret_cast<const char *>(wide), &wideId, 0, &cfg, 0, nullptr, nullptr),
              ERR_NONE);
    sessions_.push_back(wideId);
    ASSERT_NE(StreamOf(wideId), nullptr);
    // The comparison covers 12 bytes, five units and the zero unit. A copy that stopped at the
    // first zero byte would end after one byte, since "h" is stored as 68 00.
    EXPECT_EQ(memcmp(StreamOf(wideId)->text(), wide, sizeof wide), 0);

    Stop(id);
    Stop(wideId);
    EXPECT_EQ(vela::SessionCounterValue(), 0);
}

}  // namespace
}  // namespace vela_test
