/*
 * Keeps the instances behind one lock and spreads sessions over them by load. Before Start, Attach
 * gives null and HasVoice false; Stop destroys the instances, so pointers handed out by Attach end
 * with it.
 */
#include "instance_pool.h"

#include <sched.h>

#include <algorithm>

namespace vela_espeak {

size_t DefaultInstanceCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    size_t cores = 1;
    // If the affinity cannot be read, one core is assumed; 64 usable cores give 32 instances.
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
    return std::min(cores, kMaxInstances);
}

bool InstancePool::Start(size_t count, const std::string &workerPath) {
    std::lock_guard<std::mutex> g(lock_);
    if (!instances_.empty()) return true;
    count = std::clamp<size_t>(count, 1, kMaxInstances);
    // Only the first instance's thread starts now; the others' start with
    // their first session, so a process that speaks one text at a time
    // never pays for them.
    for (size_t i = 0; i < count; ++i) instances_.push_back(std::make_unique<Instance>(workerPath, i == 0));
    // Without the first thread the pool is emptied again, so a later Start can retry.
    if (!instances_.front()->Start()) instances_.clear();
    return !instances_.empty();
}

void InstancePool::Stop() {
    std::lock_guard<std::mutex> g(lock_);
    instances_.clear();
}

bool InstancePool::running() {
    std::lock_guard<std::mutex> g(lock_);
    return !instances_.empty();
}

// Loads of 2, 1, 1 pick the second instance. lock_ is held from the count to the attach, so two
// new sessions cannot choose by the same loads.
Instance *InstancePool::Attach(TurnTaker *session) {
    std::lock_guard<std::mutex> g(lock_);
    Instance *best = nullptr;
    size_t bestLoad = 0;
    for (auto &i : instances_) {
        const size_t load = i->Load();
        if (!best || load < bestLoad) {
            best = i.get();
            bestLoad = load;
        }
    }
    if (!best || !best->Start()) return nullptr;
    best->Attach(session);
    return best;
}

bool InstancePool::HasVoice(const std::string &name) {
    std::lock_guard<std::mutex> g(lock_);
    // The first instance is asked because its thread has been running since Start.
    return !instances_.empty() && instances_.front()->HasVoice(name);
}

std::vector<pid_t> InstancePool::WorkerPids() {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<pid_t> pids;
    for (auto &i : instances_) pids.push_back(i->WorkerPid());
    return pids;
}

InstancePool &Pool() {
    // Never deleted, so no destructor joins threads at process exit.
    static InstancePool *pool = new InstancePool;
    return *pool;
}

}  // namespace vela_espeak
