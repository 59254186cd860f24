// What a player reports and plays: the notification sequence for texts of
// 0, 1 and 3 blocks (callback, synchronous and asynchronous), the captured
// audio against a pull session of the same text, and insert information
// reported at once, by position, or not at all, by what the player has.
#include <poll.h>

#include <thread>

#include "playback_fixture.h"

namespace vela_test {
namespace {

struct SequenceCase {
    const char *name;
    const char *voice;
    const char *text;
    size_t bytes;  // audio of the text
    std::vector<Note> expected;
};

// The test engine: one block per 4 text bytes, each with an insert-info
// record of type (block % 2) whose value is the position after the block.
const SequenceCase kSequences[] = {
    {"NoBlock", kSilentVoice, "abcdefgh", 0, {{NOTIFY_BEGIN, 8}, {NOTIFY_SENTEND, 0}, {NOTIFY_END, 0}}},
    {"OneBlock",
     kShortVoice,
     "abcd",
     2 * TE_DEFAULT_SAMPLES,
     {{NOTIFY_BEGIN, 4}, {NOTIFY_SENTBEGIN, 4}, {NOTIFY_INFO0, 4}, {NOTIFY_SENTEND, 4}, {NOTIFY_END, 0}}},
    {"ThreeBlocks",
     kShortVoice,
     "abcdefghijkl",
     6 * TE_DEFAULT_SAMPLES,
     {{NOTIFY_BEGIN, 12},
      {NOTIFY_SENTBEGIN, 4},
      {NOTIFY_INFO0, 4},
      {NOTIFY_SENTEND, 4},
      {NOTIFY_SENTBEGIN, 8},
      {NOTIFY_SENTEND, 8},
      {NOTIFY_SENTBEGIN, 12},
      {NOTIFY_INFO0, 12},
      {NOTIFY_SENTEND, 12},
      {NOTIFY_END, 0}}},
};

void PrintTo(const SequenceCase &c, std::ostream *os) { *os << c.name; }

class NotifySequence : public PlaybackTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(NotifySequence, CallbackSeesTheSequenceAndTheCaptureHoldsTheAudio) {
    const SequenceCase &c = GetParam();
    UseVoice(c.voice);
    const std::string reference = PullAudio(c.text);
    EXPECT_EQ(reference.size(), c.bytes);
    UseCapture();
    for (uint32_t mode : {PLAYMODE_SYNC, PLAYMODE_ASYNC}) {
        Notes notes;
        const uint32_t p = PlayerWithCallback(notes);
        const int32_t rc = Play(p, c.text, mode);
        EXPECT_EQ(rc, ERR_NONE);
        if (mode == PLAYMODE_ASYNC) {
            ASSERT_TRUE(notes.WaitForCode(NOTIFY_END));
            ASSERT_TRUE(WaitIdle(p));
        }
        EXPECT_EQ(Status(p), PLAYSTATUS_IDLE);
        EXPECT_EQ(notes.All(), c.expected) << (mode == PLAYMODE_SYNC ? "sync" : "async");
        EXPECT_EQ(Captured(), reference);
    }
    uint32_t open = 99;
    EXPECT_EQ(VELA_FN(h_, Vela_GetCounters)(&open), ERR_NONE);
    EXPECT_EQ(open, 0u);
}

INSTANTIATE_TEST_SUITE_P(Texts, NotifySequence, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<SequenceCase> &p) { return std::string(p.param.name); });

// Window messages of a player, collected by the thread that owns the window.
struct WindowNotes {
    Notes notes;
    static intptr_t Proc(VelaHwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam, uintptr_t user) {
        if (message == WM_PLAYNOTIFY)
            reinterpret_cast<WindowNotes *>(user)->notes.Add(
                Note{static_cast<uint32_t>(wParam), static_cast<uint32_t>(lParam)});
        return 0;
    }
};

// A synchronous play delivers every notification to a window of the calling
// thread before it returns, the last ones too: nothing is left queued.
TEST_P(NotifySequence, SynchronousPlayDeliversItsWindowMessagesBeforeItReturns) {
    const SequenceCase &c = GetParam();
    UseVoice(c.voice);
    WindowNotes w;
    const VelaHwnd hwnd = VELA_FN(h_, Vela_CreateWindow)(WindowNotes::Proc, reinterpret_cast<uintptr_t>(&w));
    ASSERT_NE(hwnd, 0u);
    const uint32_t p = NewPlayer();
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, nullptr, 0), ERR_NONE);
    ASSERT_EQ(Play(p, c.text, PLAYMODE_SYNC), ERR_NONE);
    EXPECT_EQ(w.notes.All(), c.expected);
    VelaMsg m{};
    EXPECT_EQ(VELA_FN(h_, Vela_GetMessage)(&m, 0), -1);
    EXPECT_EQ(VELA_FN(h_, Vela_DestroyWindow)(hwnd), ERR_NONE);
}

// An application with its own event loop waits on the queue's descriptor
// and pumps: the messages arrive in the callback's order.
TEST_F(PlaybackTest, WindowMessagesThroughTheQueueDescriptor) {
    WindowNotes w;
    const VelaHwnd hwnd = VELA_FN(h_, Vela_CreateWindow)(WindowNotes::Proc, reinterpret_cast<uintptr_t>(&w));
    ASSERT_NE(hwnd, 0u);
    const int fd = VELA_FN(h_, Vela_GetMessageFd)();
    ASSERT_GE(fd, 0);
    const uint32_t p = NewPlayer();
    ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, nullptr, 0), ERR_NONE);
    ASSERT_EQ(Play(p, "abcdefghijkl", PLAYMODE_ASYNC), ERR_NONE);
    auto pump = VELA_FN(h_, Vela_PumpMessages);
    for (int i = 0; i < 3000 && w.notes.CountOf(NOTIFY_END) == 0; ++i) {
        pollfd pfd{fd, POLLIN, 0};
        if (poll(&pfd, 1, 10) == 1) {
            EXPECT_GT(pump(0), 0);
        }
    }
    EXPECT_EQ(w.notes.All(), kSequences[2].expected);
    pollfd pfd{fd, POLLIN, 0};
    EXPECT_EQ(poll(&pfd, 1, 0), 0);
    EXPECT_EQ(VELA_FN(h_, Vela_DestroyWindow)(hwnd), ERR_NONE);
    EXPECT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, nullptr, 0), ERR_INVALIDHWND);
}

// Type-0 records go out at once (with the read position) to whatever the
// player has; by position (with their value, type 1 too) only to a player
// with both a window and a callback.
TEST_F(PlaybackTest, InsertInfoByWhatThePlayerHas) {
    UseVoice(kLongVoice);  // 100 ms blocks
    const char *text = "abcdefghijkl";
    struct Case {
        bool window, callback;
        size_t info0, info1;
    } cases[] = {{false, true, 2, 0}, {true, false, 2, 0}, {true, true, 4, 1}};
    for (const Case &c : cases) {
        WindowNotes w;
        const VelaHwnd hwnd =
            c.window ? VELA_FN(h_, Vela_CreateWindow)(WindowNotes::Proc, reinterpret_cast<uintptr_t>(&w)) : 0;
        Notes notes;
        const uint32_t p = NewPlayer();
        ASSERT_EQ(VELA_FN(h_, Vela_PlaySetPlay)(p, 0xFFFFFFFFu, hwnd, c.callback ? Notes::Callback : nullptr,
                                                reinterpret_cast<uintptr_t>(&notes)),
                  ERR_NONE);
        // Synchronous: the window's messages wait in this thread's queue.
        ASSERT_EQ(Play(p, text, PLAYMODE_SYNC), ERR_NONE);
        VELA_FN(h_, Vela_PumpMessages)(0);
        Notes &seen = c.callback ? notes : w.notes;
        EXPECT_EQ(seen.CountOf(NOTIFY_INFO0), c.info0) << c.window << c.callback;
        EXPECT_EQ(seen.CountOf(NOTIFY_INFO1), c.info1) << c.window << c.callback;
        if (c.window && c.callback) {
            EXPECT_EQ(w.notes.CountOf(NOTIFY_INFO0), c.info0);
            // Timed reports carry the record's value: the position after block 1.
            EXPECT_TRUE(notes.WaitFor([](const Note &n) { return n.code == NOTIFY_INFO1 && n.param == 8; },
                                      std::chrono::seconds(0)));
        }
        if (hwnd) VELA_FN(h_, Vela_DestroyWindow)(hwnd);
    }
}

// A timed NOTIFY_INFO1 that the callback refuses stops the timer; the same
// record is offered again once its buffer has played.
TEST_F(PlaybackTest, RefusedTimedInfoIsOfferedAgain) {
    UseVoice(kSlowVoice);  // 750 ms blocks: the 100 ms timer fires inside block 1
    WindowNotes w;
    const VelaHwnd hwnd = VELA_FN(h_, Vela_CreateWindow)(WindowNotes::Proc, reinterpret_cast<uintptr_t>(&w));
    Notes notes;
    int refusals = 0;
    notes.answer = [&](const Note &n) { return n.code == NOTIFY_INFO1 && refusals++ == 0 ? 0 : 1; };
    const uint32_t p = PlayerWithCallback(notes, hwnd);
    ASSERT_EQ(Play(p, "abcdefgh", PLAYMODE_SYNC), ERR_NONE);
    std::vector<Note> info1;
    for (const Note &n : notes.All())
        if (n.code == NOTIFY_INFO1) info1.push_back(n);
    ASSERT_EQ(info1.size(), 2u);
    EXPECT_EQ(info1[0], info1[1]);
    EXPECT_EQ(info1[0].param, 8u);
    EXPECT_EQ(notes.All().back(), (Note{NOTIFY_END, 0}));
    VELA_FN(h_, Vela_DestroyWindow)(hwnd);
}

}  // namespace
}  // namespace vela_test
