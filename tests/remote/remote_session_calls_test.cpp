// The session calls as exported calls in remote mode: a pulled session
// against every way a server can fail it, callback synthesis and synthesis
// to file in their asynchronous forms, and the errors those report.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <vela/vela.h>

#include "remote_lib.h"

namespace vela_test {
namespace {

constexpr uint32_t kRefused = 0xA0020001u;

// The opening up to the text, then the steps of tail.
Script Opened(std::initializer_list<Step> tail) { return With(SessionOpening(), tail); }

// A session on "Hello" in the mode; 0 when it cannot start.
uint32_t Start(const LibHarness &h, uint32_t mode) {
    uint32_t id = 0;
    int32_t bits = 0, rate = 0;
    return VELA_FN(h, Vela_SessionStart)("Hello", &id, 0, nullptr, mode, &bits, &rate) == ERR_NONE ? id : 0;
}

struct FailedSession {
    const char *name;
    Script script;
    int32_t result;  // of the first block request
    bool opened;     // the server side was opened: the stop sends CMD_STOP
};

std::vector<FailedSession> FailedSessions() {
    return {
        {"settings refused",
         {Send(ConnectReply()), Read(), Send(CodeReply(0x4001, 1)), Read(), ReadToEnd()},
         ERR_SERVERCONFIG,
         true},
        {"engine error at the end", Opened({Send(EndReply(0xA003002Cu)), ReadToEnd()}), ERR_ENGINE, true},
        {"unexpected end code", Opened({Send(EndReply(0x12345678u)), ReadToEnd()}), ERR_SYNTEXT, true},
        {"shutdown", Opened({Send(Header(0x4100, 12)), ReadToEnd()}), ERR_SERVERSHUTDOWN, true},
        {"time-out", Opened({Send(Header(0x4101, 12)), ReadToEnd()}), ERR_OUTOFTIME, true},
        {"another reply", Opened({Send(CodeReply(0x4011, 1)), ReadToEnd()}), ERR_RECEIVE, true},
        {"closed after the text", Opened({CloseNow()}), ERR_RECEIVE, true},
        {"refused", {Send(ConnectReply(kRefused)), ReadToEnd()}, ERR_SERVERREFUSED, false},
        {"closed before the connect reply", {CloseNow()}, ERR_RECEIVE, false},
    };
}

// A failed block request reports nothing delivered; the session can still
// be stopped, which closes the server side when it was opened.
TEST(RemoteSessionCalls, FailedPullsDeliverNothingAndStop) {
    const std::vector<FailedSession> cases = FailedSessions();
    std::vector<Script> scripts;
    for (const FailedSession &c : cases) scripts.push_back(c.script);
    ScriptServer server(scripts);
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const FailedSession &c = cases[i];
        SCOPED_TRACE(c.name);
        const uint32_t id = Start(h, PLAYMODE_PULL);
        ASSERT_NE(id, 0u);
        void *data = nullptr;
        uint32_t len = 12345;
        InsertInfo *info = nullptr;
        int32_t nInfo = 12345;
        EXPECT_EQ(Bounded("Vela_SessionGetData",
                          [&] { return VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, &info, &nInfo); }),
                  c.result);
        EXPECT_EQ(len, 0u);
        EXPECT_EQ(nInfo, 0);
        uint32_t read = 1;
        EXPECT_EQ(VELA_FN(h, Vela_SessionGetReadBytes)(id, &read), ERR_NONE);
        EXPECT_EQ(read, 0u);
        const int32_t stop = Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(id); });
        // A peer that has gone may or may not take the stop.
        if (c.script.back().kind != Step::Close) {
            EXPECT_EQ(stop, ERR_NONE);
        }
        ASSERT_TRUE(server.WaitServed(static_cast<int>(i) + 1));
        const std::vector<Bytes> req = server.requests(i);
        if (c.opened && c.script.back().kind == Step::ReadToEnd) {
            ASSERT_GE(req.size(), 2u);
            EXPECT_EQ(GetBE32(req[req.size() - 2], 4), 0x1003u);  // CMD_STOP
            EXPECT_EQ(GetBE32(req.back(), 4), 0x1100u);           // CMD_BYE
        }
        if (!c.opened) {
            EXPECT_TRUE(req.empty());
        }
    }
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// A pull without an insert-info array learns no record count.
TEST(RemoteSessionCalls, PullWithoutInsertInfoArrayCountsNoRecords) {
    const Bytes audio = Audio(100, 4);
    ScriptServer server({Opened({Send(DataReply(audio, {{0, 1, 0}, {1, 2, 0}}, 3)), Send(EndReply()), ReadToEnd()})});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const uint32_t id = Start(h, PLAYMODE_PULL);
    ASSERT_NE(id, 0u);
    void *data = nullptr;
    uint32_t len = 0;
    int32_t nInfo = 12345;
    EXPECT_EQ(Bounded("Vela_SessionGetData",
                      [&] { return VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, nullptr, &nInfo); }),
              ERR_MORETEXT);
    EXPECT_EQ(len, 100u);
    EXPECT_EQ(nInfo, 0);
    EXPECT_EQ(Bounded("Vela_SessionGetData",
                      [&] { return VELA_FN(h, Vela_SessionGetData)(id, 1, &data, &len, 0, nullptr, &nInfo); }),
              ERR_NONE);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(nInfo, 0);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Callback synthesis on a worker thread: the server's blocks, then the
// end; against a server that refuses, the end carries the refusal.
TEST(RemoteSessionCalls, AsynchronousCallbackSynthesis) {
    const Bytes a = Audio(200, 5), b = Audio(80, 9);
    ScriptServer server({Opened({Send(DataReply(a, {}, 2)), Send(DataReply(b, {}, 4)), Send(EndReply()), ReadToEnd()}),
                         {Send(ConnectReply(kRefused)), ReadToEnd()}});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const int32_t results[] = {ERR_NONE, ERR_SERVERREFUSED};
    for (int32_t expected : results) {
        SCOPED_TRACE(expected);
        const uint32_t id = Start(h, PLAYMODE_ASYNC);
        ASSERT_NE(id, 0u);
        Seen seen;
        EXPECT_EQ(Bounded("Vela_SessionExec",
                          [&] { return VELA_FN(h, Vela_SessionExec)(id, OnData, reinterpret_cast<uintptr_t>(&seen)); }),
                  ERR_NONE);
        EXPECT_EQ(seen.WaitFor(NOTIFY_END), expected);
        EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(id); }), ERR_NONE);
        std::lock_guard<std::mutex> lock(seen.m);
        if (expected == ERR_NONE) {
            Bytes both = a;
            both.insert(both.end(), b.begin(), b.end());
            EXPECT_EQ(seen.audio, both);
        } else {
            EXPECT_TRUE(seen.audio.empty());
        }
    }
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Synchronous callback synthesis returns the server's error.
TEST(RemoteSessionCalls, SynchronousCallbackSynthesisReturnsTheError) {
    ScriptServer server({Opened({Send(Header(0x4100, 12)), ReadToEnd()})});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const uint32_t id = Start(h, PLAYMODE_SYNC);
    ASSERT_NE(id, 0u);
    Seen seen;
    EXPECT_EQ(Bounded("Vela_SessionExec",
                      [&] { return VELA_FN(h, Vela_SessionExec)(id, OnData, reinterpret_cast<uintptr_t>(&seen)); }),
              ERR_SERVERSHUTDOWN);
    EXPECT_EQ(seen.WaitFor(NOTIFY_END), ERR_SERVERSHUTDOWN);
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(id), ERR_NONE);
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

// Synthesis to file in the background: the server's audio in the file, or
// the server's error with the end notification (and the call's result in
// the synchronous form).
TEST(RemoteSessionCalls, SynthesisToFileInBothForms) {
    const Bytes a = Audio(300, 6);
    ScriptServer server({Opened({Send(DataReply(a, {}, 2)), Send(EndReply()), ReadToEnd()}),
                         {Send(ConnectReply(kRefused)), ReadToEnd()},
                         {Send(ConnectReply(kRefused)), ReadToEnd()}});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    const std::string out = h.file("out.raw");
    struct Form {
        uint32_t mode;
        int32_t call, end;
    };
    const Form forms[] = {{PLAYMODE_ASYNC, ERR_NONE, ERR_NONE},
                          {PLAYMODE_ASYNC, ERR_NONE, ERR_SERVERREFUSED},
                          {PLAYMODE_SYNC, ERR_SERVERREFUSED, ERR_SERVERREFUSED}};
    for (const Form &f : forms) {
        SCOPED_TRACE(f.end);
        Seen seen;
        EXPECT_EQ(Bounded("Vela_PlayToFile",
                          [&] {
                              return VELA_FN(h, Vela_PlayToFile)("Hello", out.c_str(), 0, nullptr,
                                                                 f.mode | FILEFORMAT_RAW, OnNotify,
                                                                 reinterpret_cast<uintptr_t>(&seen));
                          }),
                  f.call);
        EXPECT_EQ(seen.WaitFor(NOTIFY_END), f.end);
        if (f.end == ERR_NONE) {
            const std::string file = ReadFile(out);
            EXPECT_EQ(Bytes(file.begin(), file.end()), a);
        }
    }
    // Once a background writer's end notification has been seen, the
    // library ends (after the writer has left).
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);
}

// Notes what a data callback receives, and calls Vela_End from inside its
// NOTIFY_END.
struct EndAtEnd : Seen {
    explicit EndAtEnd(const LibHarness &h) : end(VELA_FN(h, Vela_End)) {}
    static int32_t OnData(uint32_t, uint32_t nCode, uint32_t dwParam, const void *pData, uint32_t dwLen,
                          const InsertInfo *, int32_t, uintptr_t user) {
        auto *self = reinterpret_cast<EndAtEnd *>(user);
        if (nCode == NOTIFY_END) self->endInEnd = self->end();
        self->Note(nCode, dwParam, nCode == NOTIFY_DATA ? pData : nullptr, dwLen);
        return 1;
    }
    decltype(&::Vela_End) end;
    int32_t endInEnd = -1;
};

// An asynchronous remote callback synthesis holds the library as a local
// one does, though remote sessions are not counted as open: Vela_End is
// refused while the worker waits on its server, and from inside the
// worker's own NOTIFY_END; once NOTIFY_END has been seen, Vela_End ends the
// library at once (the worker's session need not be stopped).
TEST(RemoteSessionCalls, AsynchronousWorkerHoldsTheLibraryUntilItHasLeft) {
    const Bytes first = Audio(100, 3);
    ScriptServer server({Opened({Send(DataReply(first, {}, 2)), Pause(120000), ReadToEnd()}),
                         Opened({Send(DataReply(first, {}, 2)), Send(EndReply()), ReadToEnd()})});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));
    auto end = [&] { return Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }); };

    const uint32_t stalled = Start(h, PLAYMODE_ASYNC);
    ASSERT_NE(stalled, 0u);
    EndAtEnd seen(h);
    ASSERT_EQ(VELA_FN(h, Vela_SessionExec)(stalled, EndAtEnd::OnData, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
    ASSERT_EQ(seen.WaitFor(NOTIFY_DATA), 0);
    EXPECT_EQ(end(), ERR_BUSY);  // the worker waits on its server
    EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(stalled); }), ERR_NONE);
    EXPECT_EQ(seen.WaitFor(NOTIFY_END), ERR_ABORTED);
    EXPECT_EQ(seen.endInEnd, ERR_BUSY);

    const uint32_t finished = Start(h, PLAYMODE_ASYNC);
    ASSERT_NE(finished, 0u);
    Seen plain;
    ASSERT_EQ(VELA_FN(h, Vela_SessionExec)(finished, OnData, reinterpret_cast<uintptr_t>(&plain)), ERR_NONE);
    EXPECT_EQ(plain.WaitFor(NOTIFY_END), ERR_NONE);
    EXPECT_EQ(end(), ERR_NONE);
    // The session outlives the library; its stop still closes the server side.
    EXPECT_EQ(VELA_FN(h, Vela_SessionStop)(finished), ERR_NONE);
    ASSERT_TRUE(server.WaitServed(2));
}

// A stop does not wait for a stalled server: a pull waiting on another
// thread ends, and so do a callback synthesis and a synthesis to file
// waiting on their workers, both ended by the stop (48), the file keeping
// what was written.
TEST(RemoteSessionCalls, StopEndsWaitsForAStalledServer) {
    const Bytes first = Audio(100, 3);
    const Script stall = Opened({Send(DataReply(first, {}, 2)), Pause(120000), ReadToEnd()});
    ScriptServer server({stall, stall, stall});
    LibHarness h(RemoteCfg());
    ASSERT_TRUE(InitAt(h, server.port()));

    const uint32_t pulled = Start(h, PLAYMODE_PULL);
    ASSERT_NE(pulled, 0u);
    void *data = nullptr;
    uint32_t len = 0;
    ASSERT_EQ(VELA_FN(h, Vela_SessionGetData)(pulled, 0, &data, &len, 0, nullptr, nullptr), ERR_MORETEXT);
    auto waiting = std::async(std::launch::async, [&] {
        void *next = nullptr;
        uint32_t nextLen = 0;
        return VELA_FN(h, Vela_SessionGetData)(pulled, 1, &next, &nextLen, 0, nullptr, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the pull reach its wait
    EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(pulled); }), ERR_NONE);
    const int32_t pull = Bounded("Vela_SessionGetData", [&] { return waiting.get(); });
    EXPECT_TRUE(pull == ERR_RECEIVE || pull == ERR_INVALIDSESSION) << pull;

    const uint32_t exec = Start(h, PLAYMODE_ASYNC);
    ASSERT_NE(exec, 0u);
    Seen seen;
    ASSERT_EQ(VELA_FN(h, Vela_SessionExec)(exec, OnData, reinterpret_cast<uintptr_t>(&seen)), ERR_NONE);
    ASSERT_EQ(seen.WaitFor(NOTIFY_DATA), 0);
    EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(exec); }), ERR_NONE);
    EXPECT_EQ(seen.WaitFor(NOTIFY_END), ERR_ABORTED);

    // The writer's session is the next one; only a caller who knows its id
    // can stop it.
    const std::string out = h.file("stalled.raw");
    Seen written;
    ASSERT_EQ(VELA_FN(h, Vela_PlayToFile)("Hello", out.c_str(), 0, nullptr, PLAYMODE_ASYNC | FILEFORMAT_RAW, OnNotify,
                                          reinterpret_cast<uintptr_t>(&written)),
              ERR_NONE);
    ASSERT_EQ(written.WaitFor(NOTIFY_SENTBEGIN), 2);
    EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(exec + 1); }), ERR_NONE);
    EXPECT_EQ(written.WaitFor(NOTIFY_END), ERR_ABORTED);
    const std::string file = ReadFile(out);
    EXPECT_EQ(Bytes(file.begin(), file.end()), first);
    ASSERT_TRUE(server.WaitServed(3));
    EXPECT_EQ(Bounded("Vela_End", [&] { return VELA_FN(h, Vela_End)(); }), ERR_NONE);
}

// Nor for the connection retries of a server that cannot be reached: the
// stop ends them (and their pauses of up to four seconds each).
TEST(RemoteSessionCalls, StopEndsTheRetriesOfAnUnreachableServer) {
    LibHarness h(VelaCfgHeader() + "LogFileName=@DIR@/vela.log\nLogLevel=3\nTryTimes=100\nIdleTime=1\n");
    ASSERT_TRUE(InitAt(h, ClosedPort()));
    const uint32_t id = Start(h, PLAYMODE_PULL);
    ASSERT_NE(id, 0u);
    auto waiting = std::async(std::launch::async, [&] {
        void *data = nullptr;
        uint32_t len = 0;
        return VELA_FN(h, Vela_SessionGetData)(id, 0, &data, &len, 0, nullptr, nullptr);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // let the pull start connecting
    EXPECT_EQ(Bounded("Vela_SessionStop", [&] { return VELA_FN(h, Vela_SessionStop)(id); }), ERR_NONE);
    const int32_t pull = Bounded("Vela_SessionGetData", [&] { return waiting.get(); });
    EXPECT_TRUE(pull == ERR_CONNECT || pull == ERR_INVALIDSESSION) << pull;
    EXPECT_EQ(VELA_FN(h, Vela_End)(), ERR_NONE);
}

}  // namespace
}  // namespace vela_test
