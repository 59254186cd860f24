// Sessions shared between threads: a stop racing a pull, two stops of one
// id (also with a worker thread to join), a read-position query racing a
// stop, a stop waiting for a call that holds the session, and a stop from
// inside a call on the same session.
// Each race runs a few thousand rounds; under the sanitizer builds a record
// freed under a running call shows as a report.
#include <atomic>
#include <chrono>
#include <thread>

#include "api/inner.h"
#include "runtime/workers.h"
#include "session/session_table.h"
#include "session_fixture.h"

namespace vela_test {
namespace {

constexpr int kRounds = 2000;

class SessionRace : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // One log line per block would make the rounds slow.
        vela::LogSetLevel(&vela::LibraryLog(), vela::MapLogLevel(1));
        vela::SetConfiguredLog(logPath_.c_str(), 1);
        const int32_t e = AddEngine(VELA_TEST_ENGINE);
        AddVoice(kVoiceA, "Anna", e, "samples=8");
        // Earlier tests may leave engine sessions of failing voices open.
        openBefore_ = engine().openSessions();
    }

    // A pull session on a text of many blocks, not remembered for the
    // tear-down: the round stops it.
    uint32_t StartLong() {
        uint32_t id = 0;
        int32_t bits = 0, rate = 0;
        EXPECT_EQ(vela::SessionStart("abcdefghijklmnopqrstuvwxyz0123456789", &id, 0, nullptr, 0, &bits, &rate),
                  ERR_NONE);
        return id;
    }

    // Nothing is left after a round.
    void ExpectAllFreed() {
        EXPECT_EQ(vela::SessionTableSize(), 0u);
        EXPECT_EQ(vela::SessionCounterValue(), 0);
        EXPECT_EQ(engine().openSessions(), openBefore_);
        EXPECT_EQ(LoadRef(0), 0);
    }

    int32_t openBefore_ = 0;
};

// Pulls until the session answers anything but a block; that answer.
int32_t PullUntilRefused(uint32_t id, std::atomic<bool> *started) {
    int32_t rc = ERR_MORETEXT;
    for (int32_t i = 0; rc == ERR_MORETEXT; ++i) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        rc = vela::inner::SessionGetData(id, i % 2, &data, &len, 0, &info, &count);
        if (started) started->store(true);
    }
    return rc;
}

TEST_F(SessionRace, StopRacingAPullWaitsForItOrRefusesTheLaterPull) {
    for (int round = 0; round < kRounds; ++round) {
        const uint32_t id = StartLong();
        ASSERT_NE(id, 0u);
        std::atomic<bool> started{false};
        int32_t pullEnd = -1;
        std::thread puller([&] { pullEnd = PullUntilRefused(id, &started); });
        while (!started.load()) std::this_thread::yield();
        const int32_t rcStop = vela::inner::SessionStop(id);
        puller.join();
        ASSERT_EQ(rcStop, ERR_NONE) << round;
        // The pull either ran to the end first or was refused by the table.
        ASSERT_TRUE(pullEnd == ERR_INVALIDSESSION || pullEnd == ERR_NONE) << round << " " << pullEnd;
    }
    ExpectAllFreed();
}

TEST_F(SessionRace, OfTwoStopsExactlyOneSucceeds) {
    for (int round = 0; round < kRounds; ++round) {
        const uint32_t id = StartLong();
        ASSERT_NE(id, 0u);
        std::atomic<int> ready{0};
        int32_t rc[2] = {-1, -1};
        int32_t pullEnd = -1;
        auto stopper = [&](int k) {
            ready.fetch_add(1);
            while (ready.load() < 3) std::this_thread::yield();
            rc[k] = vela::inner::SessionStop(id);
        };
        std::thread a(stopper, 0), b(stopper, 1);
        std::thread puller([&] {
            ready.fetch_add(1);
            pullEnd = PullUntilRefused(id, nullptr);
        });
        a.join();
        b.join();
        puller.join();
        ASSERT_EQ(rc[0] + rc[1], ERR_INVALIDSESSION) << round;
        ASSERT_TRUE(rc[0] == ERR_NONE || rc[1] == ERR_NONE) << round;
        ASSERT_TRUE(pullEnd == ERR_INVALIDSESSION || pullEnd == ERR_NONE) << round << " " << pullEnd;
    }
    ExpectAllFreed();
}

// The query also runs beside a pull of the same session: it reads the
// position the last block left, never the driver's fields half-way.
TEST_F(SessionRace, ReadPositionQueryRacingAStop) {
    for (int round = 0; round < kRounds; ++round) {
        const uint32_t id = StartLong();
        ASSERT_NE(id, 0u);
        ASSERT_EQ(Pull(id).rc, ERR_MORETEXT);
        std::atomic<bool> started{false};
        int32_t last = -1;
        uint32_t bytes = 0;
        std::thread reader([&] {
            do {
                last = vela::inner::SessionGetReadBytes(id, &bytes);
                started.store(true);
                // Without a pause this loop can keep the table lock from
                // the stop for milliseconds (the mutex is not fair).
                std::this_thread::yield();
            } while (last == ERR_NONE);
        });
        int32_t pullEnd = -1;
        std::thread puller([&] { pullEnd = PullUntilRefused(id, nullptr); });
        while (!started.load()) std::this_thread::yield();
        const int32_t rcStop = vela::inner::SessionStop(id);
        reader.join();
        puller.join();
        ASSERT_EQ(rcStop, ERR_NONE) << round;
        ASSERT_EQ(last, ERR_INVALIDSESSION) << round;
        ASSERT_TRUE(pullEnd == ERR_INVALIDSESSION || pullEnd == ERR_NONE) << round << " " << pullEnd;
        // A whole number of blocks of the 36-byte text.
        ASSERT_EQ(bytes % TE_DEFAULT_BLOCK_BYTES, 0u) << round;
        ASSERT_GE(bytes, TE_DEFAULT_BLOCK_BYTES) << round;
        ASSERT_LE(bytes, 36u) << round;
    }
    ExpectAllFreed();
}

// An asynchronous session's worker is joined by exactly one of two racing
// stops (joining it twice would end the process).
TEST_F(SessionRace, TwoStopsOfAnAsynchronousSessionJoinItsWorkerOnce) {
    for (int round = 0; round < kRounds / 4; ++round) {
        uint32_t id = 0;
        ASSERT_EQ(vela::SessionStart("abc", &id, 0, nullptr, PLAYMODE_ASYNC, nullptr, nullptr), ERR_NONE);
        std::shared_ptr<vela::VELASESSION> shared = vela::SessionAcquire(id).shared();
        vela::Work work = vela::Work::Begin();
        shared->synthWork = work.id();
        ASSERT_EQ(vela::WorkRun(std::move(work),
                                [s = shared.get()](vela::Work &) {
                                    while (s->bWaitStop.load() == 0) std::this_thread::yield();
                                }),
                  ERR_NONE);
        shared.reset();
        std::atomic<int> ready{0};
        int32_t rc[2] = {-1, -1};
        auto stopper = [&](int k) {
            ready.fetch_add(1);
            while (ready.load() < 2) std::this_thread::yield();
            rc[k] = vela::inner::SessionStop(id);
        };
        std::thread a(stopper, 0), b(stopper, 1);
        a.join();
        b.join();
        ASSERT_EQ(rc[0] + rc[1], ERR_INVALIDSESSION) << round;
        ASSERT_TRUE(rc[0] == ERR_NONE || rc[1] == ERR_NONE) << round;
    }
    ExpectAllFreed();
}

// The stop takes the id away at once and returns only after the call that
// holds the session has let it go.
TEST_F(SessionRace, StopWaitsForTheCallHoldingTheSession) {
    const uint32_t id = StartLong();
    std::atomic<bool> held{false}, released{false};
    std::thread caller([&] {
        vela::SessionRef hold = vela::SessionAcquire(id);
        held = true;
        // Later look-ups fail while this call still works on the record.
        while (vela::SessionTableSize() != 0) std::this_thread::yield();
        EXPECT_EQ(vela::inner::SessionGetReadBytes(id, nullptr), ERR_INVALIDSESSION);
        EXPECT_EQ(hold->dwMagic, vela::kSessionMagic);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        hold.Release();
    });
    while (!held.load()) std::this_thread::yield();
    EXPECT_EQ(vela::inner::SessionStop(id), ERR_NONE);
    EXPECT_TRUE(released.load());
    caller.join();
    ExpectAllFreed();
}

// A thread that holds a session cannot wait for itself: its stop is refused
// with 8 and the session stays open until a stop from outside the call.
TEST_F(SessionRace, StopFromInsideACallOnTheSessionIsBusy) {
    const uint32_t id = StartLong();
    {
        vela::SessionRef hold = vela::SessionAcquire(id);
        ASSERT_TRUE(hold);
        EXPECT_EQ(vela::inner::SessionStop(id), ERR_BUSY);
        EXPECT_EQ(vela::SessionTableSize(), 1u);
    }
    EXPECT_EQ(vela::inner::SessionStop(id), ERR_NONE);
    EXPECT_EQ(vela::inner::SessionStop(id), ERR_INVALIDSESSION);
    ExpectAllFreed();
}

}  // namespace
}  // namespace vela_test
