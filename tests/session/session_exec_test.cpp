// Callback synthesis: the order of notifications per block against what a
// pull session of the same segments gives, the refusals, false callback
// results, a second run, the asynchronous worker, and stops from outside
// and from inside a running loop.
#include <atomic>
#include <thread>

#include "api/inner.h"
#include "callback_recorder.h"
#include "lib_harness.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

class SessionExec : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        const int32_t e = AddEngine(VELA_TEST_ENGINE);
        AddVoice(kVoiceA, "Anna", e);
        AddVoice(kVoiceB, "Bert", e, "empty=2 samples=100");
        AddVoice(kVoiceC, "Cleo", e, "fail-start");
    }

    // The calls a data callback must see for the blocks of a pull session:
    // per block the end of the stretch passed, the block's records, the
    // start of the new stretch, the block; the final stretch end and the end.
    static std::vector<Call> Expected(uint32_t total, const std::vector<Pulled> &pulled) {
        std::vector<Call> out = {Note(NOTIFY_BEGIN, total)};
        uint32_t last = 0;
        for (const Pulled &p : pulled) {
            if (p.readBytes != last && last != 0) out.push_back(Note(NOTIFY_SENTEND, last));
            if (p.rc != ERR_MORETEXT) break;
            for (const InsertInfo &i : p.info) out.push_back(Note(NOTIFY_INFO0 + i.nInfoType, i.dwInfoValue));
            if (p.readBytes != last) out.push_back(Note(NOTIFY_SENTBEGIN, last = p.readBytes));
            out.push_back(Data(p.audio, p.info));
        }
        out.push_back(Note(NOTIFY_SENTEND, last));
        out.push_back(Note(NOTIFY_END, 0));
        return out;
    }

    // Three segments over two text buffers and two voices.
    static TextSegment *ThreeSegments() {
        TextSegment *list = BuildList({{"abcdefghij", kVoiceA}, {"klmnop", kVoiceB}});
        Split(list, 6, kVoiceB);
        return list;
    }
};

TEST_F(SessionExec, OneSegmentNotifiesEachBlockInOrder) {
    const uint32_t id = Start("abcdefgh", 0, nullptr, PLAYMODE_SYNC);
    Recorder r;
    EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, r.user()), ERR_NONE);
    const std::vector<InsertInfo> info0 = {{0, 4, TestEngineInfoOffset(0, TE_DEFAULT_SAMPLES)}};
    const std::vector<InsertInfo> info1 = {{1, 8, TestEngineInfoOffset(1, TE_DEFAULT_SAMPLES)}};
    const std::vector<Call> expected = {
        Note(NOTIFY_BEGIN, 8),   Note(NOTIFY_INFO0, 4), Note(NOTIFY_SENTBEGIN, 4), Data(EngineBlock(0, 0), info0),
        Note(NOTIFY_SENTEND, 4), Note(NOTIFY_INFO1, 8), Note(NOTIFY_SENTBEGIN, 8), Data(EngineBlock(0, 1), info1),
        Note(NOTIFY_SENTEND, 8), Note(NOTIFY_END, 0)};
    const std::vector<Call> calls = r.calls();
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(r.session(), id);
    for (const Call &c : calls) {
        EXPECT_EQ(c.thread, std::this_thread::get_id());
        if (c.code != NOTIFY_DATA) {
            EXPECT_EQ(c.dataPtr, nullptr);
            EXPECT_EQ(c.infoPtr, nullptr);
        }
    }
    EXPECT_EQ(vela::SessionAcquire(id)->bBusy.load(), 0);
}

TEST_F(SessionExec, SegmentsAndBuffersMatchAPullSession) {
    const uint32_t pull = Start("x");
    ReplaceSegments(pull, ThreeSegments());
    const std::vector<Pulled> pulled = PullAll(pull);
    ASSERT_EQ(pulled.back().rc, ERR_NONE);
    const uint32_t total = vela::SessionTextLength(*vela::SessionAcquire(pull));
    EXPECT_EQ(total, 6u);  // the last segment's offset plus its length

    for (uint32_t mode : {PLAYMODE_SYNC, PLAYMODE_ASYNC}) {
        SCOPED_TRACE(mode);
        const uint32_t id = Start("x", 0, nullptr, mode);
        ReplaceSegments(id, ThreeSegments());
        Recorder r;
        EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, r.user()), ERR_NONE);
        r.WaitEnd();
        const std::vector<Call> calls = r.calls();
        EXPECT_EQ(calls, Expected(total, pulled));
        // Blocks alternate between the two buffers.
        std::vector<const void *> blocks;
        for (const Call &c : calls)
            if (c.code == NOTIFY_DATA) blocks.push_back(c.dataPtr);
        ASSERT_GE(blocks.size(), 3u);
        for (size_t n = 0; n + 2 < blocks.size(); ++n) {
            EXPECT_EQ(blocks[n], blocks[n + 2]);
            EXPECT_NE(blocks[n], blocks[n + 1]);
        }
        for (const Call &c : calls) EXPECT_EQ(c.thread == std::this_thread::get_id(), mode == PLAYMODE_SYNC) << c;
        Stop(id);
    }
}

TEST_F(SessionExec, Refusals) {
    const uint32_t pull = Start("abc");
    const uint32_t sync = Start("abc", 0, nullptr, PLAYMODE_SYNC);
    const uint32_t busy = Start("abc", 0, nullptr, PLAYMODE_ASYNC);
    vela::SessionAcquire(busy)->bBusy = 1;
    struct Case {
        uint32_t id;
        VelaDataProc cb;
        int32_t rc;
    } const cases[] = {
        {0, Recorder::DataProc, ERR_INVALIDSESSION},
        {sync + 100, Recorder::DataProc, ERR_INVALIDSESSION},
        {pull, Recorder::DataProc, ERR_SESSIONMODE},
        {busy, Recorder::DataProc, ERR_BUSY},
        {busy, nullptr, ERR_BUSY},
        {sync, nullptr, ERR_INVALIDPARAM},
    };
    Recorder r;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rc);
        EXPECT_EQ(vela::inner::SessionExec(c.id, c.cb, r.user()), c.rc);
    }
    EXPECT_TRUE(r.calls().empty());
    // The refusal of a missing callback leaves the session free to run.
    EXPECT_EQ(vela::SessionAcquire(sync)->bBusy.load(), 0);
    vela::SessionAcquire(busy)->bBusy = 0;
}

TEST_F(SessionExec, FalseResultsEndWithAborted) {
    struct Case {
        uint32_t code;
        int n;
        size_t calls;  // recorded up to the refusing one, then NOTIFY_END
        const char *line;
    } const cases[] = {
        {NOTIFY_DATA, 1, 4, "SessionSynth: NOTIFY_DATA failed. dwDataLen: 320.\n"},
        {NOTIFY_SENTBEGIN, 1, 3, "SessionSynth: NOTIFY_SENTBEGIN failed. dwBytes: 4.\n"},
        {NOTIFY_SENTEND, 1, 5, "SessionSynth: NOTIFY_SENTEND failed. GetDataComm return: 16.\n"},
        {NOTIFY_DATA, 2, 8, "SessionSynth: NOTIFY_DATA failed. dwDataLen: 320.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.n);
        const uint32_t id = Start("abcdefghijkl", 0, nullptr, PLAYMODE_SYNC);
        Recorder r;
        r.FailAt(c.code, c.n);
        EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, r.user()), ERR_ABORTED);
        const std::vector<Call> calls = r.calls();
        ASSERT_EQ(calls.size(), c.calls + 1);
        EXPECT_EQ(calls[c.calls - 1].code, c.code);
        EXPECT_EQ(calls.back(), Note(NOTIFY_END, ERR_ABORTED));
        EXPECT_TRUE(LogHas(c.line)) << Log();
        Stop(id);
    }
}

TEST_F(SessionExec, FinishedSessionRunsAgainIntoPlayState) {
    const uint32_t id = Start("abcd", 0, nullptr, PLAYMODE_SYNC);
    Recorder first, second;
    EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, first.user()), ERR_NONE);
    EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, second.user()), ERR_PLAYSTATE);
    EXPECT_EQ(second.calls(), (std::vector<Call>{Note(NOTIFY_BEGIN, 4), Note(NOTIFY_END, ERR_PLAYSTATE)}));

    // The same on an asynchronous session: the second worker replaces the
    // first, which has finished.
    const uint32_t async = Start("abcd", 0, nullptr, PLAYMODE_ASYNC);
    Recorder a1, a2;
    EXPECT_EQ(vela::inner::SessionExec(async, Recorder::DataProc, a1.user()), ERR_NONE);
    a1.WaitEnd();
    while (vela::SessionAcquire(async)->bBusy.load() != 0) std::this_thread::yield();
    EXPECT_EQ(vela::inner::SessionExec(async, Recorder::DataProc, a2.user()), ERR_NONE);
    a2.WaitEnd();
    EXPECT_EQ(a2.calls(), (std::vector<Call>{Note(NOTIFY_BEGIN, 4), Note(NOTIFY_END, ERR_PLAYSTATE)}));
    Stop(async);
}

TEST_F(SessionExec, DriverErrorIsReportedAndReturned) {
    const VelaConfig cleo = Config(kVoiceC);
    const uint32_t id = Start("abcd", 0, &cleo, PLAYMODE_SYNC);
    Recorder r;
    EXPECT_EQ(vela::inner::SessionExec(id, Recorder::DataProc, r.user()), ERR_ENGINE);
    EXPECT_EQ(r.calls(), (std::vector<Call>{Note(NOTIFY_BEGIN, 4), Note(NOTIFY_END, ERR_ENGINE)}));
}

// A stop from another thread ends a running loop between blocks, in either
// mode, and returns after NOTIFY_END; a stop from the session's own
// callback is refused with 8.
TEST_F(SessionExec, StopsFromOutsideAndFromInsideTheLoop) {
    const std::string text(2000, 'x');
    for (uint32_t mode : {PLAYMODE_SYNC, PLAYMODE_ASYNC}) {
        SCOPED_TRACE(mode);
        uint32_t id = 0;
        ASSERT_EQ(vela::SessionStart(text.c_str(), &id, 0, nullptr, mode, nullptr, nullptr), ERR_NONE);
        Recorder r;
        std::atomic<bool> started{false};
        int32_t ownStop = -1;
        r.HookAt(NOTIFY_DATA, 1, [&] {
            ownStop = vela::inner::SessionStop(id);
            started = true;
            // Holds this block until the stop has taken the id.
            uint32_t bytes = 0;
            while (vela::inner::SessionGetReadBytes(id, &bytes) == ERR_NONE) std::this_thread::yield();
        });
        int32_t execRc = -1;
        std::thread caller([&] { execRc = vela::inner::SessionExec(id, Recorder::DataProc, r.user()); });
        while (!started.load()) std::this_thread::yield();
        EXPECT_EQ(vela::inner::SessionStop(id), ERR_NONE);
        EXPECT_TRUE(r.ended());
        caller.join();
        EXPECT_EQ(ownStop, ERR_BUSY);
        EXPECT_EQ(execRc, mode == PLAYMODE_SYNC ? ERR_ABORTED : ERR_NONE);
        const std::vector<Call> calls = r.calls();
        // The loop ends right after the block whose callback saw the stop.
        ASSERT_EQ(calls.size(), 5u);
        EXPECT_EQ(calls[3].code, static_cast<uint32_t>(NOTIFY_DATA));
        EXPECT_EQ(calls.back(), Note(NOTIFY_END, ERR_ABORTED));
        EXPECT_TRUE(LogHas("SessionSynth: thread canceled. bWaitStop: 1.\n"));
    }
    EXPECT_EQ(vela::SessionCounterValue(), 0);
    EXPECT_EQ(LoadRef(0), 0);
}

// Through the exported calls: an asynchronous session stopped mid-way has
// delivered NOTIFY_END with 48 by the time Vela_SessionStop returns, and
// the frame refuses a callback that is not code.
TEST(ExportedSessionExec, AsynchronousStopMidwayEndsBeforeTheStopReturns) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=1\n");
    ASSERT_TRUE(h.loaded());
    TempDir lib;
    WriteEnglishGeneralDefinitions(lib);
    WriteFile(lib.file("voices/Anna.VID"), std::string("<Voice><GUID>") + kVoiceA +
                                               "</GUID><Name>Anna</Name><Language>English</Language><DLL>" +
                                               VELA_TEST_ENGINE + "</DLL><ExtraInfo>block=1</ExtraInfo></Voice>");
    ASSERT_EQ(VELA_FN(h, Vela_Init)(lib.path().c_str()), ERR_NONE);
    VelaConfig cfg{};
    ASSERT_EQ(VELA_FN(h, Vela_Get)(&cfg), ERR_NONE);
    snprintf(cfg.VoiceID, sizeof cfg.VoiceID, "%s", kVoiceA);
    auto stop = VELA_FN(h, Vela_SessionStop);
    auto exec = VELA_FN(h, Vela_SessionExec);

    const std::string text(3000, 'x');
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionStart)(text.c_str(), &id, FORMAT_ALAW_8K, &cfg, PLAYMODE_ASYNC, &bits, &rate),
              ERR_NONE);
    EXPECT_EQ(exec(id, reinterpret_cast<VelaDataProc>(&cfg), 0), ERR_INVALIDPARAM);

    Recorder r;
    std::atomic<bool> started{false};
    auto readBytes = VELA_FN(h, Vela_SessionGetReadBytes);
    r.HookAt(NOTIFY_DATA, 3, [&] {
        started = true;
        uint32_t bytes = 0;
        while (readBytes(id, &bytes) == ERR_NONE) std::this_thread::yield();
    });
    ASSERT_EQ(exec(id, Recorder::DataProc, r.user()), ERR_NONE);
    while (!started.load()) std::this_thread::yield();
    EXPECT_EQ(stop(id), ERR_NONE);
    EXPECT_TRUE(r.ended());
    const std::vector<Call> calls = r.calls();
    EXPECT_EQ(calls.back(), Note(NOTIFY_END, ERR_ABORTED));
    EXPECT_EQ(calls.front(), Note(NOTIFY_BEGIN, 3000));
    size_t blocks = 0;
    for (const Call &c : calls) {
        EXPECT_NE(c.thread, std::this_thread::get_id());
        if (c.code == NOTIFY_DATA) ++blocks;
    }
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(stop(id), ERR_INVALIDSESSION);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
