// Thread queues and windows: posting across threads, quit and time-out
// results, wakes that end only a loop's wait, timers dispatched by the
// owner's loop, window procedures, the pollable descriptor, and windows
// that go with their thread.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/thread_queue.h"
#include "platform/window.h"

using namespace vela;

namespace {

// The tests post to the main thread's queue from short-lived threads that are joined first, so
// each outcome is settled before it is checked. Get and GetOrWake collect messages, wakes and
// timer ticks, and a timer function or window procedure runs only when the test passes the
// collected message to DispatchMessage. Tests on the main thread share its one queue, so each has
// to leave it empty, with its timers and windows gone, or the next test collects the leftovers.
bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

struct Seen {
    std::vector<VelaMsg> messages;
};

// The returned sum lets a test check that DispatchMessage passes the procedure's result back.
// `user` must be the address of a Seen that outlives the window; a test may pass 0 only if no
// message is ever dispatched to that window.
intptr_t RecordingProc(VelaHwnd hwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam, uintptr_t user) {
    reinterpret_cast<Seen *>(user)->messages.push_back(VelaMsg{hwnd, message, wParam, lParam});
    return static_cast<intptr_t>(wParam + lParam);
}

TEST(MessageQueue, PostFromAnotherThreadQuitAndTimeout) {
    auto q = CurrentQueue();
    // Taken before the thread starts, because inside the lambda the same call would name the
    // posting thread.
    const uint32_t me = CurrentThreadNumber();
    std::thread([me] {
        EXPECT_TRUE(PostThreadMessage(me, 0x400, 7, 9));
        EXPECT_TRUE(PostThreadMessage(me, VELA_WM_QUIT, 0, 0));
    }).join();
    VelaMsg m{};
    ASSERT_EQ(q->Get(&m, -1), MessageQueue::Got::kMessage);
    EXPECT_EQ(m.message, 0x400u);
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 9u);
    EXPECT_EQ(q->Get(&m, -1), MessageQueue::Got::kQuit);
    // The Get that reported the quit also consumed it, so the queue is usable again and merely
    // empty.
    EXPECT_EQ(q->Get(&m, 0), MessageQueue::Got::kTimeout);
    EXPECT_EQ(q->Get(&m, 20), MessageQueue::Got::kTimeout);
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, 1, 0, 0));
}

TEST(MessageQueue, WakeEndsOnlyTheLoopWait) {
    auto q = CurrentQueue();
    VelaMsg m{};
    q->Wake();
    EXPECT_EQ(q->GetOrWake(&m), MessageQueue::Got::kWake);
    // A wake left over from a loop is no message for the application.
    q->Wake();
    EXPECT_EQ(q->Get(&m, 0), MessageQueue::Got::kTimeout);
    std::thread([q] { q->Wake(); }).join();
    EXPECT_EQ(q->GetOrWake(&m), MessageQueue::Got::kWake);
}

struct TimerCount {
    int calls = 0;
    uint32_t lastId = 0;
};

void CountTimer(uint32_t id, void *context) {
    auto *t = static_cast<TimerCount *>(context);
    ++t->calls;
    t->lastId = id;
}

TEST(MessageQueue, TimerRunsThroughTheOwnersDispatch) {
    auto q = CurrentQueue();
    TimerCount count;
    const uint32_t id = q->SetTimer(10, CountTimer, &count);
    ASSERT_NE(id, 0u);
    // One SetTimer call has to supply all three ticks, so the timer repeats until it is killed. On
    // the third pass the count is still 2 until the dispatch raises it to 3.
    for (int i = 0; i < 3; ++i) {
        VelaMsg m{};
        ASSERT_EQ(q->Get(&m, 5000), MessageQueue::Got::kMessage);
        EXPECT_EQ(m.message, static_cast<uint32_t>(VELA_WM_TIMER));
        EXPECT_EQ(m.hwnd, 0u);
        EXPECT_EQ(count.calls, i);  // nothing runs before dispatch
        DispatchMessage(m);
    }
    EXPECT_EQ(count.calls, 3);
    EXPECT_EQ(count.lastId, id);
    EXPECT_TRUE(q->KillTimer(id));
    EXPECT_FALSE(q->KillTimer(id));
    VelaMsg m{};
    // Thirty milliseconds cover three periods of the 10 ms timer, so one still running, or a tick
    // left in the queue, would show up here.
    EXPECT_EQ(q->Get(&m, 30), MessageQueue::Got::kTimeout);
    // A forged timer message for a timer that is gone runs nothing.
    DispatchMessage(VelaMsg{0, VELA_WM_TIMER, id, 0});
    EXPECT_EQ(count.calls, 3);
}

TEST(Window, MessagesReachTheProcedureOnTheOwnerThread) {
    Seen seen;
    const VelaHwnd w = CreateWindow(RecordingProc, reinterpret_cast<uintptr_t>(&seen));
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_FALSE(IsWindow(0));
    EXPECT_FALSE(IsWindow(w + 1000));
    EXPECT_EQ(CreateWindow(nullptr, 0), 0u);

    auto q = CurrentQueue();
    EXPECT_FALSE(Readable(q->fd()));
    std::thread([w] { EXPECT_TRUE(PostMessage(w, 0x4D99, 3, 40)); }).join();
    EXPECT_TRUE(Readable(q->fd()));
    EXPECT_TRUE(seen.messages.empty());
    VelaMsg m{};
    ASSERT_EQ(q->Get(&m, 0), MessageQueue::Got::kMessage);
    // Taking the last message clears the descriptor, even though that message has not been
    // dispatched yet.
    EXPECT_FALSE(Readable(q->fd()));
    // The procedure returns 3 + 40.
    EXPECT_EQ(DispatchMessage(m), 43);
    ASSERT_EQ(seen.messages.size(), 1u);
    EXPECT_EQ(seen.messages[0].hwnd, w);
    EXPECT_EQ(seen.messages[0].lParam, 40u);

    // Messages still queued for a destroyed window are dropped.
    EXPECT_TRUE(PostMessage(w, 0x401, 0, 0));
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, 0x401, 0, 0));
    // No Get ran since the post, so the destroy itself must have removed the message and cleared
    // the descriptor.
    EXPECT_FALSE(Readable(q->fd()));
    EXPECT_EQ(q->Get(&m, 0), MessageQueue::Got::kTimeout);
}

// A procedure that posts a message to its own window for every one it gets.
intptr_t PostingProc(VelaHwnd hwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam, uintptr_t user) {
    RecordingProc(hwnd, message, wParam, lParam, user);
    PostMessage(hwnd, message, wParam + 100, lParam);
    return 0;
}

// Vela_PumpMessages(0) dispatches every message waiting, however short its
// time; a quit stops it (and stays queued), and what the procedures post
// meanwhile waits for the next pump, so that a pump always returns.
TEST(Window, PumpDispatchesEveryMessageWaiting) {
    struct Case {
        const char *name;
        VelaWndProc proc;
        int before, after;  // messages posted before and after a quit (-1: no quit)
        int32_t dispatched;
        size_t left;  // messages queued afterwards, the quit included
    };
    const Case cases[] = {
        {"every message", RecordingProc, 7, -1, 7, 0},
        {"up to the quit", RecordingProc, 2, 3, 2, 4},
        {"not those posted meanwhile", PostingProc, 5, -1, 5, 5},
        {"nothing waiting", RecordingProc, 0, -1, 0, 0},
    };
    auto q = CurrentQueue();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        const VelaHwnd w = CreateWindow(c.proc, reinterpret_cast<uintptr_t>(&seen));
        ASSERT_NE(w, 0u);
        for (int i = 0; i < c.before; ++i) ASSERT_TRUE(PostMessage(w, 0x400, static_cast<uintptr_t>(i), 0));
        if (c.after >= 0) {
            ASSERT_TRUE(PostThreadMessage(CurrentThreadNumber(), VELA_WM_QUIT, 0, 0));
        }
        for (int i = 0; i < c.after; ++i) ASSERT_TRUE(PostMessage(w, 0x400, static_cast<uintptr_t>(50 + i), 0));
        EXPECT_EQ(Vela_PumpMessages(0), c.dispatched);
        ASSERT_EQ(seen.messages.size(), static_cast<size_t>(c.dispatched));
        for (size_t i = 0; i < seen.messages.size(); ++i) EXPECT_EQ(seen.messages[i].wParam, i);
        EXPECT_EQ(q->Waiting(), c.left);
        EXPECT_TRUE(DestroyWindow(w));  // drops what is left for it
        VelaMsg m{};
        if (c.after >= 0) {
            EXPECT_EQ(q->Get(&m, 0), MessageQueue::Got::kQuit);
        }
        EXPECT_EQ(q->Get(&m, 0), MessageQueue::Got::kTimeout);
    }
}

TEST(Window, GoesWithItsThread) {
    std::atomic<VelaHwnd> w{0};
    std::thread([&] { w = CreateWindow(RecordingProc, 0); }).join();
    // A nonzero handle proves the window was created, so the failures below come from its thread
    // having ended.
    ASSERT_NE(w.load(), 0u);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostMessage(w, 0x400, 0, 0));
}

TEST(MessageQueue, AdoptedQueueTakesPostsBeforeTheThreadRuns) {
    auto q = std::make_shared<MessageQueue>();
    EXPECT_TRUE(q->Post(VelaMsg{0, 0x402, 1, 2}));
    q->Wake();
    std::thread([q] {
        AdoptQueue(q);
        EXPECT_EQ(CurrentQueue().get(), q.get());
        VelaMsg m{};
        // The message was posted before the wake, yet the wake is reported first and the message
        // stays queued for the next call.
        EXPECT_EQ(CurrentQueue()->GetOrWake(&m), MessageQueue::Got::kWake);
        EXPECT_EQ(CurrentQueue()->GetOrWake(&m), MessageQueue::Got::kMessage);
        EXPECT_EQ(m.message, 0x402u);
    }).join();
}

}  // namespace
