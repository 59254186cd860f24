// Thread message queues. Messages wait in a deque under one mutex; the owner
// blocks on a condition variable whose wait ends at the next due timer, like
// the system loop it replaces: a timer message is made when the owner looks
// for a message and a timer is due, never queued ahead. The eventfd mirrors
// "a posted message waits" for applications that poll it.
#include "platform/thread_queue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "platform/window.h"

namespace vela {
namespace {

// Gives a thread a numbered message queue and lets other threads reach it by that number.
// CurrentQueue or AdoptQueue registers the queue: the thread's slot holds a strong reference, the
// shared table only a weak one. Post appends under the queue's lock and notifies; the owner's Take
// looks at wakes, then messages, then timers, and sleeps when it finds nothing. A timer message
// carries only an id, which RunTimer turns back into a procedure call. At thread end the slot
// removes its table entry.
struct ThreadTable {
    std::mutex lock;
    std::unordered_map<uint32_t, std::weak_ptr<MessageQueue>> queues;
    std::atomic<uint32_t> nextNumber{1};
};

// Never destroyed: threads may end while the process exits.
ThreadTable &Threads() {
    static ThreadTable *t = new ThreadTable;
    return *t;
}

// The calling thread's number and queue; the queue and the thread's windows
// go when the thread ends.
struct ThreadSlot {
    // 0 means that no number has been given out yet.
    uint32_t number = 0;
    std::shared_ptr<MessageQueue> queue;

    ~ThreadSlot() {
        if (!queue) return;
        // The queue member is destroyed only after this body, so the raw pointer is still valid
        // here.
        DestroyWindowsOf(queue.get());
        ThreadTable &t = Threads();
        std::lock_guard<std::mutex> g(t.lock);
        t.queues.erase(number);
    }
};

thread_local ThreadSlot tSlot;

uint32_t NumberOfThisThread() {
    if (tSlot.number == 0) {
        uint32_t n = Threads().nextNumber.fetch_add(1);
        // The counter wraps after 2^32 numbers; 0 is skipped because it marks an unnumbered
        // thread.
        if (n == 0) n = Threads().nextNumber.fetch_add(1);
        tSlot.number = n;
    }
    return tSlot.number;
}

void Register(const std::shared_ptr<MessageQueue> &q) {
    tSlot.queue = q;
    ThreadTable &t = Threads();
    std::lock_guard<std::mutex> g(t.lock);
    t.queues[NumberOfThisThread()] = q;
}

}  // namespace

// Non-blocking, so a read or write made under the mutex cannot stall. If creation fails, efd_
// stays negative and the queue works without a descriptor.
MessageQueue::MessageQueue() { efd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

MessageQueue::~MessageQueue() {
    if (efd_ >= 0) close(efd_);
}

void MessageQueue::SyncFdLocked() {
    if (efd_ < 0) return;
    const bool want = !messages_.empty();
    // The descriptor is touched only when the queue turns empty or non-empty: three posts in a row
    // write once, and taking the third message reads once.
    if (want == fdReadable_) return;
    if (want) {
        const uint64_t one = 1;
        // The flag follows only a successful call, so a failed one is tried again at the next
        // sync.
        if (write(efd_, &one, sizeof one) == sizeof one) fdReadable_ = true;
    } else {
        uint64_t value = 0;
        if (read(efd_, &value, sizeof value) == sizeof value) fdReadable_ = false;
    }
}

bool MessageQueue::Post(const VelaMsg &msg) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (messages_.size() >= kMaxQueuedMessages) return false;
        messages_.push_back(msg);
        SyncFdLocked();
    }
    // Notifying after the lock is released spares the woken owner from blocking on it at once.
    posted_.notify_one();
    return true;
}

void MessageQueue::Wake() {
    {
        std::lock_guard<std::mutex> g(lock_);
        ++wakes_;
    }
    posted_.notify_one();
}

// Picks the timer longest overdue, so a short period cannot starve the others. A 100 ms timer due
// at 1000 but seen at 1350 is next due at 1450; the missed periods are not made up.
bool MessageQueue::DueTimerLocked(Clock::time_point now, VelaMsg *msg) {
    Timer *due = nullptr;
    for (Timer &t : timers_)
        if (t.due <= now && (!due || t.due < due->due)) due = &t;
    if (!due) return false;
    // One message however late the loop is; the next falls a whole period on.
    due->due = now + due->period;
    *msg = VelaMsg{0, VELA_WM_TIMER, due->id, 0};
    return true;
}

MessageQueue::Got MessageQueue::Take(VelaMsg *msg, int32_t timeoutMs, Mode mode) {
    const bool limited = timeoutMs >= 0;
    // A fixed deadline keeps spurious wakeups and repeated passes from stretching the total wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        // Tested before the messages, so a wake is reported even when some wait, and they stay
        // queued. Clearing the count merges several wakes into one result.
        if (mode == Mode::kWake && wakes_ > 0) {
            wakes_ = 0;
            return Got::kWake;
        }
        if (!messages_.empty()) {
            *msg = messages_.front();
            // Only a quit without a window ends the loop. Under kKeepQuit it stays at the front,
            // so later calls report it again and do not reach the messages behind it.
            if (msg->message == VELA_WM_QUIT && msg->hwnd == 0) {
                if (mode != Mode::kKeepQuit) messages_.pop_front();
                SyncFdLocked();
                return Got::kQuit;
            }
            messages_.pop_front();
            SyncFdLocked();
            return Got::kMessage;
        }
        const Clock::time_point now = Clock::now();
        // Reached only with an empty queue, so posted messages go ahead of timers. It precedes the
        // timeout test so that a call with timeout 0 still collects a due timer.
        if (DueTimerLocked(now, msg)) return Got::kMessage;
        if (limited && now >= deadline) return Got::kTimeout;
        Clock::time_point until = limited ? deadline : Clock::time_point::max();
        for (const Timer &t : timers_) until = std::min(until, t.due);
        // max() is left only when there is neither a limit nor a timer; then a notification alone
        // has to end the wait.
        if (until == Clock::time_point::max()) {
            posted_.wait(g);
        } else {
            posted_.wait_until(g, until);
        }
    }
}

MessageQueue::Got MessageQueue::Get(VelaMsg *msg, int32_t timeoutMs, bool keepQuit) {
    {
        // A wake only ends a loop's wait; a plain get forgets it.
        std::lock_guard<std::mutex> g(lock_);
        wakes_ = 0;
    }
    return Take(msg, timeoutMs, keepQuit ? Mode::kKeepQuit : Mode::kPlain);
}

MessageQueue::Got MessageQueue::GetOrWake(VelaMsg *msg) { return Take(msg, -1, Mode::kWake); }

size_t MessageQueue::Waiting() {
    std::lock_guard<std::mutex> g(lock_);
    const Clock::time_point now = Clock::now();
    size_t n = messages_.size();
    for (const Timer &t : timers_) n += t.due <= now;
    return n;
}

uint32_t MessageQueue::SetTimer(uint32_t periodMs, TimerProc proc, void *context) {
    std::lock_guard<std::mutex> g(lock_);
    uint32_t id = nextTimerId_++;
    if (id == 0) id = nextTimerId_++;
    // A zero period becomes 1 ms; otherwise the timer would be due again on every look.
    const auto period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
    timers_.push_back(Timer{id, period, Clock::now() + period, proc, context});
    return id;
}

bool MessageQueue::KillTimer(uint32_t timerId) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer &t) { return t.id == timerId; });
    if (it == timers_.end()) return false;
    timers_.erase(it);
    return true;
}

// The procedure is copied under the lock but called outside it, because lock_ is not recursive and
// the procedure may itself set or kill timers or post here. A timer killed after its message was
// taken is not found, and the result is false.
bool MessageQueue::RunTimer(uint32_t timerId) {
    TimerProc proc = nullptr;
    void *context = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const Timer &t : timers_) {
            if (t.id == timerId) {
                proc = t.proc;
                context = t.context;
            }
        }
    }
    if (!proc) return false;
    proc(timerId, context);
    return true;
}

// Matching is by handle alone, so 0 would remove the thread messages too, a waiting quit among
// them.
void MessageQueue::DropWindow(VelaHwnd hwnd) {
    std::lock_guard<std::mutex> g(lock_);
    messages_.erase(
        std::remove_if(messages_.begin(), messages_.end(), [&](const VelaMsg &m) { return m.hwnd == hwnd; }),
        messages_.end());
    SyncFdLocked();
}

std::shared_ptr<MessageQueue> CurrentQueue() {
    if (!tSlot.queue) Register(std::make_shared<MessageQueue>());
    return tSlot.queue;
}

void AdoptQueue(std::shared_ptr<MessageQueue> q) { Register(q); }

uint32_t CurrentThreadNumber() { return NumberOfThisThread(); }

std::shared_ptr<MessageQueue> QueueOfThread(uint32_t threadNumber) {
    ThreadTable &t = Threads();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.queues.find(threadNumber);
    return it == t.queues.end() ? nullptr : it->second.lock();
}

bool PostThreadMessage(uint32_t threadNumber, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    // The shared pointer keeps the queue alive through the post even if its thread ends meanwhile.
    std::shared_ptr<MessageQueue> q = QueueOfThread(threadNumber);
    return q && q->Post(VelaMsg{0, message, wParam, lParam});
}

}  // namespace vela
