// One espeak-ng instance: a worker process and the engine thread that
// feeds it. Sessions attached to the instance take turns in a fair queue,
// one clause per turn: a session's first turn comes before any other
// session's later turns, later turns go round in arrival order, and a
// session whose audio runs far enough ahead of its caller leaves the queue
// until the caller has taken some (Requeue). When the worker dies or
// hangs, every session attached at that moment fails; the next turn starts
// a new worker.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "worker_process.h"

namespace vela_espeak {

// What an instance asks of a session on its turns (on the instance thread).
class TurnTaker : public ClauseOutput {
public:
    struct Clause {
        SynthRequest request{};
        std::string voice, text;
    };
    // Carries the session's plan on to its next clause (the steps before it
    // go to the session); false when the plan has ended.
    virtual bool NextClause(Clause *out) = 0;
    // The clause has been synthesised (or refused); true when the session
    // wants its next turn now, false when it parks until Requeue.
    virtual bool ClauseDone() = 0;
    // The instance failed this session: its calls end with an error.
    virtual void Fail() = 0;
};

class Instance {
public:
    // eager: the worker starts with the thread, not with the first session.
    Instance(std::string workerPath, bool eager);
    ~Instance();
    Instance(const Instance &) = delete;
    Instance &operator=(const Instance &) = delete;

    // Starts the thread, which starts the worker (an eager one at once);
    // false without a thread, true at once when it runs.
    bool Start();
    // Ends the thread and the worker. No session may be attached.
    void Stop();

    size_t Load();
    void Attach(TurnTaker *session);
    // After this returns the instance no longer touches the session.
    void Detach(TurnTaker *session);
    void Requeue(TurnTaker *session);
    bool HasVoice(const std::string &name);
    // The worker's process id, 0 while none runs (for tests and logs).
    pid_t WorkerPid();

private:
    struct VoiceQuery {
        std::string name;
        bool done = false, ok = false;
    };
    void Run();
    bool EnsureWorker();        // on the thread
    void FailAttached();        // with lock_ held
    void Remove(TurnTaker *s);  // from the queues, with lock_ held

    const std::string workerPath_;
    const bool eager_;
    WorkerProcess worker_;  // used by the thread

    std::mutex lock_;
    std::condition_variable work_;      // the thread waits here
    std::condition_variable turnEnds_;  // Detach and HasVoice wait here
    std::deque<TurnTaker *> fresh_;     // sessions before their first turn
    std::deque<TurnTaker *> ready_;     // sessions waiting for a later turn
    std::vector<TurnTaker *> attached_;
    TurnTaker *running_ = nullptr;
    std::deque<VoiceQuery *> queries_;
    pid_t pid_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vela_espeak
