/*
 * Runs one thread that takes sessions from two queues and puts one clause per turn through a
 * worker process. Callers change the queues under lock_ and wake the thread through work_; the
 * thread answers through turnEnds_. The worker is used with lock_ released, so callers can queue
 * while a clause is being made, and running_ marks the session in use meanwhile.
 */
#include "instance.h"

#include <algorithm>

namespace vela_espeak {

Instance::Instance(std::string workerPath, bool eager) : workerPath_(std::move(workerPath)), eager_(eager) {}

Instance::~Instance() { Stop(); }

bool Instance::Start() {
    std::lock_guard<std::mutex> g(lock_);
    if (thread_.joinable()) return true;
    stop_ = false;
    try {
        thread_ = std::thread(&Instance::Run, this);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

// The thread is joined before the worker is stopped, because until then it may be using the
// worker. lock_ is free during the join, since the thread needs it to see stop_ and return.
void Instance::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;
    }
    work_.notify_all();
    if (thread_.joinable()) thread_.join();
    worker_.Stop();
    std::lock_guard<std::mutex> g(lock_);
    pid_ = 0;
    // Voice queries that came too late are answered "no".
    for (VoiceQuery *q : queries_) q->done = true;
    queries_.clear();
    turnEnds_.notify_all();
}

size_t Instance::Load() {
    std::lock_guard<std::mutex> g(lock_);
    return attached_.size();
}

void Instance::Attach(TurnTaker *session) {
    {
        std::lock_guard<std::mutex> g(lock_);
        attached_.push_back(session);
        fresh_.push_back(session);
    }
    work_.notify_one();
}

void Instance::Remove(TurnTaker *s) {
    fresh_.erase(std::remove(fresh_.begin(), fresh_.end(), s), fresh_.end());
    ready_.erase(std::remove(ready_.begin(), ready_.end(), s), ready_.end());
}

void Instance::Detach(TurnTaker *session) {
    std::unique_lock<std::mutex> g(lock_);
    Remove(session);
    attached_.erase(std::remove(attached_.begin(), attached_.end(), session), attached_.end());
    // A session in the middle of its turn is in neither queue; only running_ tells that it is
    // still in use.
    turnEnds_.wait(g, [&] { return running_ != session; });
}

void Instance::Requeue(TurnTaker *session) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (std::find(attached_.begin(), attached_.end(), session) == attached_.end()) return;
        ready_.push_back(session);
    }
    work_.notify_one();
}

// The query lives in this stack frame and queries_ holds only its address, so the wait must last
// until Run or Stop sets done.
bool Instance::HasVoice(const std::string &name) {
    VoiceQuery q;
    q.name = name;
    std::unique_lock<std::mutex> g(lock_);
    if (stop_ || !thread_.joinable()) return false;
    queries_.push_back(&q);
    work_.notify_one();
    turnEnds_.wait(g, [&] { return q.done; });
    return q.ok;
}

pid_t Instance::WorkerPid() {
    std::lock_guard<std::mutex> g(lock_);
    return pid_;
}

// Fail is called under lock_, so it must not call back into this instance. The sessions stay in
// attached_ until they detach.
void Instance::FailAttached() {
    for (TurnTaker *s : attached_) s->Fail();
    fresh_.clear();
    ready_.clear();
}

// Takes lock_ itself to set pid_, so the caller must not hold it.
bool Instance::EnsureWorker() {
    if (worker_.running()) return true;
    const bool ok = worker_.Start(workerPath_);
    std::lock_guard<std::mutex> g(lock_);
    pid_ = ok ? worker_.pid() : 0;
    return ok;
}

// An eager instance starts its worker at once, so that the first session
// finds it ready; the others when their first session comes (each worker
// costs its start-up time and memory).
void Instance::Run() {
    if (eager_) EnsureWorker();
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        work_.wait(g, [this] { return stop_ || !queries_.empty() || !fresh_.empty() || !ready_.empty(); });
        if (stop_) return;
        if (!queries_.empty()) {
            VoiceQuery *q = queries_.front();
            queries_.pop_front();
            g.unlock();
            const bool ok = EnsureWorker() && worker_.HasVoice(q->name) == WorkerProcess::Outcome::Done;
            g.lock();
            q->ok = ok;
            q->done = true;
            turnEnds_.notify_all();
            continue;
        }
        std::deque<TurnTaker *> &from = fresh_.empty() ? ready_ : fresh_;
        TurnTaker *s = from.front();
        from.pop_front();
        running_ = s;
        g.unlock();

        bool again = false, failed = false;
        TurnTaker::Clause clause;
        if (s->NextClause(&clause)) {
            // Preset to Failed, so a worker that cannot be started counts like one that failed
            // during the clause.
            WorkerProcess::Outcome r = WorkerProcess::Outcome::Failed;
            if (EnsureWorker()) r = worker_.Synthesize(clause.request, clause.voice, clause.text, s);
            failed = r == WorkerProcess::Outcome::Failed;
            again = s->ClauseDone();
        }

        g.lock();
        running_ = nullptr;
        if (failed) {
            pid_ = 0;
            // Detach may have taken s off attached_ while it waits for this turn, so s is failed
            // on its own; if still attached, it gets Fail twice.
            s->Fail();
            FailAttached();
        } else if (again) {
            ready_.push_back(s);
        }
        turnEnds_.notify_all();
    }
}

}  // namespace vela_espeak
