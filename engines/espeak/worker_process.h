// One espeak-ng worker process seen from the engine: started from the
// executable beside the engine, asked for voices and clauses over its
// socket, ended when the engine ends. A worker that dies, breaks the
// stream or says nothing for kSilenceLimitMs while it owes an answer is
// killed and counts as failed; Start makes a new one.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "audio_ring.h"
#include "worker_channel.h"

namespace vela_espeak {

// Receives a clause's words and audio as the worker reports them.
class ClauseOutput {
public:
    virtual ~ClauseOutput() = default;
    virtual void OnWord(uint32_t charIndex, uint32_t sample) = 0;
    virtual void OnAudio(const int16_t *samples, size_t count) = 0;
};

class WorkerProcess {
public:
    static constexpr int kSilenceLimitMs = 5000;
    static constexpr int kStartLimitMs = 30000;

    WorkerProcess() = default;
    ~WorkerProcess() { Stop(); }
    WorkerProcess(const WorkerProcess &) = delete;
    WorkerProcess &operator=(const WorkerProcess &) = delete;

    // Starts the executable at path and waits for its Ready; false (with
    // a log line) when it does not come.
    bool Start(const std::string &path);
    // Closes the stream and waits for the process to leave (killed when
    // it does not within a moment).
    void Stop();
    bool running() const { return fd_ >= 0; }
    pid_t pid() const { return pid_; }

    enum class Outcome { Done, Refused, Failed };
    Outcome HasVoice(const std::string &name);
    Outcome Synthesize(const SynthRequest &request, const std::string &voice, const std::string &text,
                       ClauseOutput *out);

private:
    Outcome AwaitResult(ClauseOutput *out);
    Outcome Fail(const char *why);
    // Closes the stream, waits for the process (killed at once with kill)
    // and drops the ring.
    void End(bool kill);
    void Reap(bool kill);

    pid_t pid_ = -1;
    int fd_ = -1;
    std::unique_ptr<MsgReader> reader_;
    AudioRing ring_;
};

}  // namespace vela_espeak
