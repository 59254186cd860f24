// Ctrl-C and SIGTERM during vela speak: both signals are blocked in every
// thread (the library's threads inherit the mask) and taken by one watcher
// thread, which asks the running synthesis to stop through the library, so
// that a file gets its header for what was spoken. A second signal ends the
// process at once.
#pragma once

#include <cstdint>

namespace vela_tool {

// Blocks the signals in the calling thread and starts the watcher. Create
// it before the library starts any thread.
class InterruptWatch {
public:
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch &) = delete;
    InterruptWatch &operator=(const InterruptWatch &) = delete;
};

// The signal that asked for a stop (SIGINT, SIGTERM), or 0.
int StopSignal();
// 128 + the signal: the exit status of a command ended by it.
inline int StopStatus() { return 128 + StopSignal(); }
// The player the watcher stops (0: none); set while it plays.
void SetPlayerToStop(uint32_t player);
// Called by the watcher before a second signal ends the process (clears the
// progress line).
void SetLastWords(void (*lastWords)());

}  // namespace vela_tool
