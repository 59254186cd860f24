// The table of counted work: one entry per piece of work that has not left,
// or whose thread has not been joined yet, under one lock; a condition
// variable tells Vela_End when the last notifications are over.
#include "runtime/workers.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <vela/vela.h>

namespace vela {
namespace {

enum class State { kRunning, kEnding, kLeft };

struct Entry {
    State state = State::kRunning;
    std::thread::id owner;  // the thread delivering the last notification (kEnding)
    std::thread thread;     // the worker thread, until it is joined
};

struct WorkTable {
    std::mutex lock;
    std::condition_variable ended;  // an entry left kEnding
    std::map<uint64_t, Entry> entries;
    uint64_t next = 0;
};

WorkTable &Table() {
    // Never destroyed: a worker may still leave while the process ends, and a
    // joinable thread object must not be destroyed.
    static WorkTable *t = new WorkTable;
    return *t;
}

// Takes the threads of the entries that have left out of the table, for
// joining outside its lock; never the calling thread's own.
std::vector<std::thread> TakeLeftThreads(WorkTable &t) {
    std::vector<std::thread> out;
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        if (it->second.state == State::kLeft && it->second.thread.get_id() != std::this_thread::get_id()) {
            out.push_back(std::move(it->second.thread));
            it = t.entries.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

void JoinAll(std::vector<std::thread> &threads) {
    for (std::thread &th : threads)
        if (th.joinable()) th.join();
}

}  // namespace

Work &Work::operator=(Work &&other) noexcept {
    if (this != &other) {
        Leave();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

Work Work::Begin() {
    WorkTable &t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    Work w;
    try {
        const uint64_t id = ++t.next;
        t.entries.emplace(id, Entry{});
        w.id_ = id;
    } catch (const std::bad_alloc &) {
    }
    return w;
}

void Work::Ending() {
    if (id_ == 0) return;
    WorkTable &t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    const auto it = t.entries.find(id_);
    if (it == t.entries.end()) return;
    it->second.state = State::kEnding;
    it->second.owner = std::this_thread::get_id();
}

void Work::Leave() {
    if (id_ == 0) return;
    WorkTable &t = Table();
    {
        std::lock_guard<std::mutex> g(t.lock);
        const auto it = t.entries.find(id_);
        if (it != t.entries.end()) {
            // A thread is still to be joined; work without one is forgotten.
            if (it->second.thread.joinable())
                it->second.state = State::kLeft;
            else
                t.entries.erase(it);
        }
        id_ = 0;
    }
    t.ended.notify_all();
}

int32_t WorkRun(Work work, std::function<void(Work &)> body) {
    if (!work) return ERR_CREATETHREAD;
    WorkTable &t = Table();
    std::unique_lock<std::mutex> g(t.lock);
    std::vector<std::thread> done = TakeLeftThreads(t);
    const auto it = t.entries.find(work.id());
    if (it == t.entries.end()) return ERR_CREATETHREAD;
    // The thread is stored under the lock, before its work can leave.
    const uint64_t id = work.id();
    try {
        it->second.thread = std::thread([id, body = std::move(body)] {
            Work own;
            own.id_ = id;
            body(own);
        });
    } catch (const std::system_error &) {
        g.unlock();
        JoinAll(done);
        return ERR_CREATETHREAD;  // the work leaves with its destructor
    }
    work.id_ = 0;  // the thread owns it now
    g.unlock();
    JoinAll(done);
    return ERR_NONE;
}

void WorkJoin(uint64_t id) {
    if (id == 0) return;
    WorkTable &t = Table();
    std::thread th;
    {
        std::lock_guard<std::mutex> g(t.lock);
        const auto it = t.entries.find(id);
        if (it == t.entries.end() || !it->second.thread.joinable()) return;
        if (it->second.thread.get_id() == std::this_thread::get_id()) return;
        th = std::move(it->second.thread);
        // Work still running is forgotten when it leaves (no thread left).
        if (it->second.state == State::kLeft) t.entries.erase(it);
    }
    th.join();
}

WorkCheck WorkCheckForEnd() {
    WorkTable &t = Table();
    std::vector<std::thread> done;
    {
        std::lock_guard<std::mutex> g(t.lock);
        bool ending = false;
        for (const auto &e : t.entries) {
            if (e.second.state == State::kRunning) return WorkCheck::kBusy;
            if (e.second.state == State::kEnding) {
                if (e.second.owner == std::this_thread::get_id()) return WorkCheck::kBusy;
                ending = true;
            }
        }
        if (ending) return WorkCheck::kWait;
        done = TakeLeftThreads(t);
    }
    JoinAll(done);
    return WorkCheck::kIdle;
}

void WorkWaitEnding() {
    WorkTable &t = Table();
    std::unique_lock<std::mutex> g(t.lock);
    t.ended.wait(g, [&t] {
        for (const auto &e : t.entries)
            if (e.second.state == State::kEnding) return false;
        return true;
    });
}

}  // namespace vela
