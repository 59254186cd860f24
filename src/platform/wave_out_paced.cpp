// The real-time pacer. Buffers follow each other without a gap: a buffer
// that finishes hands its end time to the next one, so wake-up latency of
// the pacer thread never stretches the stream.
#include "platform/wave_out_paced.h"

#include <algorithm>

namespace vela {
namespace {

// A worker thread times the front buffer against a steady clock, while the public calls change the
// shared state under lock_ and wake it to look again. Progress in the front buffer is consumed_
// plus the time since frontStart_, so a pause can fold it into a byte count and a restart can go
// on from there. A finished buffer leaves the queue before the sink and then the completion see
// it. Closing a device copies its figures into the global below.
std::mutex gStatsLock;
PacedStats gLastStats;

}  // namespace

PacedStats LastPacedStats() {
    std::lock_guard<std::mutex> g(gStatsLock);
    return gLastStats;
}

PacedWaveOut::PacedWaveOut(const WaveFormat &format, WaveDoneProc done, void *context, std::unique_ptr<PacedSink> sink)
    : format_(format), done_(done), context_(context), sink_(std::move(sink)) {
    worker_ = std::thread([this] { Run(); });
}

PacedWaveOut::~PacedWaveOut() {
    {
        std::lock_guard<std::mutex> g(lock_);
        quit_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    worker_.join();
    // The worker has been joined, so stats_ can be read without lock_; gStatsLock guards just the
    // global copy.
    std::lock_guard<std::mutex> g(gStatsLock);
    gLastStats = stats_;
}

PacedWaveOut::Clock::duration PacedWaveOut::DurationOf(uint32_t bytes) const {
    // A format with a byte rate of 0 would otherwise divide by zero. At 32000 bytes per second,
    // 3200 bytes give 100000 microseconds.
    const uint64_t rate = format_.BytesPerSec() ? format_.BytesPerSec() : 1;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::microseconds(bytes * 1000000ull / rate));
}

uint32_t PacedWaveOut::ConsumedLocked(Clock::time_point now) const {
    if (queue_.empty()) return 0;
    if (!frontRunning_ || now <= frontStart_) return consumed_;
    const uint64_t micros = std::chrono::duration_cast<std::chrono::microseconds>(now - frontStart_).count();
    const uint64_t bytes = consumed_ + micros * format_.BytesPerSec() / 1000000ull;
    // The worker may wake late, so elapsed time can exceed the buffer; the cap keeps the position
    // from counting bytes beyond its end.
    return static_cast<uint32_t>(std::min<uint64_t>(bytes, queue_.front()->length));
}

bool PacedWaveOut::Write(WaveHeader *header) {
    if (!header || (header->length != 0 && !header->data) || failed_.load()) return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (dry_) {
            stats_.starvedMicros +=
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - dryStart_).count();
            ++stats_.starvations;
            dry_ = false;
        }
        queue_.push_back(header);
    }
    changed_.notify_all();
    return true;
}

bool PacedWaveOut::Position(uint64_t *bytes) {
    std::lock_guard<std::mutex> g(lock_);
    *bytes = doneBytes_ + ConsumedLocked(Clock::now());
    return true;
}

bool PacedWaveOut::Pause() {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (paused_) return true;
        // Must come before frontRunning_ is cleared, because ConsumedLocked ignores elapsed time
        // once that flag is off.
        consumed_ = ConsumedLocked(Clock::now());
        frontRunning_ = false;
        paused_ = true;
    }
    changed_.notify_all();
    return true;
}

bool PacedWaveOut::Restart() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // frontRunning_ is still false after a pause, so the worker takes a fresh start time and
        // the paused interval does not count as played.
        paused_ = false;
    }
    changed_.notify_all();
    return true;
}

void PacedWaveOut::Reset() {
    WaveHeader *cut = nullptr;
    uint32_t cutBytes = 0;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!queue_.empty()) {
            cut = queue_.front();
            // Whole frames only: a sink takes no half sample.
            cutBytes = ConsumedLocked(Clock::now());
            cutBytes -= cutBytes % (format_.BlockAlign() ? format_.BlockAlign() : 1);
        }
        queue_.clear();
        doneBytes_ = 0;
        consumed_ = 0;
        frontRunning_ = false;
        dry_ = false;
    }
    changed_.notify_all();
    // Waits for a completion in progress; what of the cut buffer sounded
    // still reaches the sink.
    std::lock_guard<std::mutex> g(completionLock_);
    if (cut && cutBytes && sink_ && !sink_->Played(cut->data, cutBytes)) failed_.store(true);
}

void PacedWaveOut::Run() {
    std::unique_lock<std::mutex> g(lock_);
    while (!quit_) {
        if (paused_ || queue_.empty()) {
            changed_.wait(g);
            continue;
        }
        WaveHeader *front = queue_.front();
        if (!frontRunning_) {
            frontStart_ = Clock::now();
            frontRunning_ = true;
        }
        const Clock::time_point end = frontStart_ + DurationOf(front->length - consumed_);
        if (Clock::now() < end) {
            changed_.wait_until(g, end);
            continue;
        }
        queue_.pop_front();
        doneBytes_ += front->length;
        stats_.playedBytes += front->length;
        consumed_ = 0;
        frontRunning_ = !queue_.empty();
        frontStart_ = end;
        if (queue_.empty()) {
            dry_ = true;
            dryStart_ = end;
        }
        // The completion runs without the queue lock, so that a write or a
        // position query from its wake-up never waits; completionLock_ keeps
        // Reset from returning while it runs.
        std::unique_lock<std::mutex> c(completionLock_);
        g.unlock();
        // Marked before the completion, so that the loop waiting for this
        // buffer sees the failure.
        if (sink_ && front->length && !sink_->Played(front->data, front->length)) failed_.store(true);
        done_(context_, front);
        c.unlock();
        g.lock();
    }
}

}  // namespace vela
