// The real-time pacer behind the null and capture backends: a thread that
// "plays" each queued buffer for as long as its bytes last at the format's
// byte rate, then hands it to an optional sink and raises its completion.
// It also counts starvation: time the queue stood empty between two writes.
// Once the sink fails, the device has failed: every later write is refused.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/wave_out.h"

namespace vela {

// Receives what was played, in order, on the pacer's thread. False when it
// could not keep all of it (a capture file that cannot be written): the
// device has failed from then on.
class PacedSink {
public:
    virtual ~PacedSink() = default;
    virtual bool Played(const uint8_t *data, uint32_t length) = 0;
};

// Starvation seen by a paced device: how often and for how long it had
// nothing to play while more audio was still to come.
struct PacedStats {
    uint32_t starvations = 0;
    uint64_t starvedMicros = 0;
    uint64_t playedBytes = 0;
};
// The figures of the paced device closed last (for benchmarks).
PacedStats LastPacedStats();

class PacedWaveOut : public WaveOut {
public:
    PacedWaveOut(const WaveFormat &format, WaveDoneProc done, void *context, std::unique_ptr<PacedSink> sink);
    ~PacedWaveOut() override;

    bool Write(WaveHeader *header) override;
    bool Position(uint64_t *bytes) override;
    bool Pause() override;
    bool Restart() override;
    void Reset() override;
    bool Failed() override { return failed_.load(); }

private:
    using Clock = std::chrono::steady_clock;
    void Run();
    // Under lock_: bytes of the front buffer played by `now`.
    uint32_t ConsumedLocked(Clock::time_point now) const;
    Clock::duration DurationOf(uint32_t bytes) const;

    const WaveFormat format_;
    const WaveDoneProc done_;
    void *const context_;
    std::unique_ptr<PacedSink> sink_;
    std::atomic<bool> failed_{false};  // the sink lost audio: writes are refused

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<WaveHeader *> queue_;
    uint64_t doneBytes_ = 0;     // bytes of finished buffers
    uint32_t consumed_ = 0;      // bytes of the front buffer played before frontStart_
    bool frontRunning_ = false;  // the front buffer is sounding since frontStart_
    Clock::time_point frontStart_;
    bool paused_ = false;
    bool quit_ = false;
    bool dry_ = false;  // ran out of audio; the next write ends a starvation
    Clock::time_point dryStart_;
    PacedStats stats_;

    std::mutex completionLock_;  // held while the sink and a completion run
    std::thread worker_;
};

}  // namespace vela
