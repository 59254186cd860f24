// Per-thread message queues: posting from any thread, a blocking get on the
// owning thread that reports a quit message, periodic thread timers whose
// procedure runs when the owner's loop dispatches them, wakes that end a
// wait without leaving a message behind, and an eventfd that is readable
// while a message waits (for applications that poll).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include <vela/vela_window.h>

namespace vela {

// Procedure of a thread timer, run on the owning thread by DispatchMessage.
using TimerProc = void (*)(uint32_t timerId, void *context);

class MessageQueue {
public:
    // Result of Get.
    enum class Got { kMessage, kQuit, kTimeout, kWake };

    MessageQueue();
    ~MessageQueue();
    MessageQueue(const MessageQueue &) = delete;
    MessageQueue &operator=(const MessageQueue &) = delete;

    // From any thread. False when the queue cannot take more.
    bool Post(const VelaMsg &msg);
    // Ends the owner's current (or next) wait in GetOrWake; Get ignores wakes.
    void Wake();

    // Owner thread only. Waits at most timeoutMs (-1: no limit) for a
    // message; a due timer yields a VELA_WM_TIMER message. A quit message is
    // removed unless keepQuit is set.
    Got Get(VelaMsg *msg, int32_t timeoutMs, bool keepQuit = false);
    // As Get with no time limit, but a pending wake ends the wait (kWake).
    Got GetOrWake(VelaMsg *msg);

    // Timers of this queue (owner thread). SetTimer returns the id (never 0).
    uint32_t SetTimer(uint32_t periodMs, TimerProc proc, void *context);
    bool KillTimer(uint32_t timerId);
    // Runs the timer's procedure; false when there is no such timer.
    bool RunTimer(uint32_t timerId);

    // Messages waiting now plus timers due now (from any thread).
    size_t Waiting();

    // Readable while a message waits; -1 when no descriptor could be made.
    int fd() const { return efd_; }
    // Drops queued messages for a window that is gone.
    void DropWindow(VelaHwnd hwnd);

private:
    using Clock = std::chrono::steady_clock;
    struct Timer {
        uint32_t id;
        std::chrono::milliseconds period;
        Clock::time_point due;
        TimerProc proc;
        void *context;
    };

    enum class Mode { kPlain, kKeepQuit, kWake };
    Got Take(VelaMsg *msg, int32_t timeoutMs, Mode mode);
    // Under lock_: keeps the descriptor readable exactly while messages wait.
    void SyncFdLocked();
    // Under lock_: a due timer as a message; false when none is due.
    bool DueTimerLocked(Clock::time_point now, VelaMsg *msg);

    std::mutex lock_;
    std::condition_variable posted_;
    std::deque<VelaMsg> messages_;
    uint32_t wakes_ = 0;
    std::vector<Timer> timers_;
    uint32_t nextTimerId_ = 1;
    int efd_ = -1;
    bool fdReadable_ = false;
};

// Limit of waiting messages per queue; a post beyond it fails.
constexpr size_t kMaxQueuedMessages = 100000;

// The calling thread's queue, created on first use.
std::shared_ptr<MessageQueue> CurrentQueue();
// Makes q the calling thread's queue (a thread started for a loop whose
// queue others already know). The thread must not have used its queue yet.
void AdoptQueue(std::shared_ptr<MessageQueue> q);
// The calling thread's number (never 0), and the queue of a numbered thread
// that has one.
uint32_t CurrentThreadNumber();
std::shared_ptr<MessageQueue> QueueOfThread(uint32_t threadNumber);
// Posts a thread message; false when the thread has no queue.
bool PostThreadMessage(uint32_t threadNumber, uint32_t message, uintptr_t wParam, uintptr_t lParam);

}  // namespace vela
