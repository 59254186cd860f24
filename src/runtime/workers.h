// Work the last Vela_End must not end under: file syntheses and callback
// syntheses (local or remote), on the caller's thread or on a worker thread
// of the library. Each piece of work counts from before it starts until it
// has left:
// - while it runs, the last Vela_End refuses with ERR_BUSY;
// - once it has begun its last notification (NOTIFY_END), Vela_End from any
//   other thread waits for it to leave instead, and joins its thread, so that
//   a caller reacting to that notification by ending the library is not
//   refused at random and no code of the library is unloaded under a
//   callback or a thread still running in it;
// - Vela_End from inside that last notification itself is refused with
//   ERR_BUSY: waiting there would wait for itself.
#pragma once

#include <cstdint>
#include <functional>

namespace vela {

// One counted piece of work (move-only; an empty one counts for nothing).
class Work {
public:
    Work() = default;
    Work(Work &&other) noexcept : id_(other.id_) { other.id_ = 0; }
    Work &operator=(Work &&other) noexcept;
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    ~Work() { Leave(); }

    // Counts new work as running: an empty Work when memory runs out.
    static Work Begin();
    explicit operator bool() const { return id_ != 0; }
    // The calling thread delivers the work's last notification next.
    void Ending();
    // The work has left (also done by the destructor).
    void Leave();
    // Names the work's thread, for WorkJoin; 0 for empty work.
    uint64_t id() const { return id_; }

private:
    friend int32_t WorkRun(Work work, std::function<void(Work &)> body);
    uint64_t id_ = 0;
};

// Runs body on a new thread that owns work (the body may call Ending on it;
// the work leaves when the body returns). ERR_NONE, or ERR_CREATETHREAD
// when no thread can be started (the work has then left). The thread is
// joined by WorkJoin, by the last Vela_End, or by a later WorkRun once it
// has ended.
int32_t WorkRun(Work work, std::function<void(Work &)> body);

// Waits until the thread of the work named by id has ended (nothing when it
// has been joined already). Not from that thread itself.
void WorkJoin(uint64_t id);

// The last Vela_End's check. kBusy: some work runs, or the calling thread
// is inside the last notification of its own work. kWait: others are
// delivering their last notification (WorkWaitEnding, then check again).
// kIdle: no work is left and every worker thread has been joined.
enum class WorkCheck { kIdle, kBusy, kWait };
WorkCheck WorkCheckForEnd();
// Blocks until no work is in its last notification any more.
void WorkWaitEnding();

}  // namespace vela
