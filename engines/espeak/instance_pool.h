// The engine's espeak-ng instances: started by TTSENGINE_Init (the first
// one's thread and worker at once, the others' with their first session), ended by
// TTSENGINE_End. A new session goes to the instance with the fewest
// sessions (the first of equals).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "instance.h"

namespace vela_espeak {

constexpr size_t kMaxInstances = 32;

// The cores this process may run on, at most kMaxInstances.
size_t DefaultInstanceCount();

class InstancePool {
public:
    // Starts count instances of the worker at workerPath; true when they
    // run (again: true at once).
    bool Start(size_t count, const std::string &workerPath);
    void Stop();
    bool running();
    Instance *Attach(TurnTaker *session);
    bool HasVoice(const std::string &name);
    std::vector<pid_t> WorkerPids();

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<Instance>> instances_;
};

InstancePool &Pool();

}  // namespace vela_espeak
