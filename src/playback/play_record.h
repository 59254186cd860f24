// The record of one player (play handle): its settings, the state of its
// playback, the sound device it plays on and the bookkeeping of the two
// buffers in flight. Owned by the registry; a running playback holds the
// record too, so destroying a player never pulls it from under its loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include <vela/vela.h>

#include "platform/thread_queue.h"
#include "platform/wave_out.h"

namespace vela {

// Where a player's playback is, beyond its public status. Changed under
// PlayRecord::control; `ended` is signalled when it returns to kIdle.
enum class PlayPhase {
    kIdle,      // no playback: a new one may start
    kStarting,  // a play call is starting one (session, device, thread)
    kRunning,   // the loop runs
    kEnding,    // the loop has returned; its thread is finishing
};

// One of the two device buffers.
struct PlayBuffer {
    WaveHeader header;                 // queued block (points into the session's buffer)
    std::atomic<bool> done{false};     // the device finished playing it
    uint32_t queuedBytes = 0;          // length of the audio last queued from it
    const InsertInfo *info = nullptr;  // insert information still to report by position
    int32_t infoCount = 0;
    int32_t infoNext = 0;  // next record to report
};

struct PlayRecord {
    explicit PlayRecord(uint32_t handle) : hPlay(handle) {}
    ~PlayRecord();
    PlayRecord(const PlayRecord &) = delete;
    PlayRecord &operator=(const PlayRecord &) = delete;

    const uint32_t hPlay;

    // Settings and state shared with the loop without a lock: single values.
    std::atomic<uint32_t> session{0};            // session being played
    std::atomic<uint32_t> mode{PLAYMODE_ASYNC};  // of the current playback
    std::atomic<uint32_t> uDeviceID{0xFFFFFFFFu};
    std::atomic<VelaHwnd> hwnd{0};
    std::atomic<VelaNotifyProc> lpfnCallback{nullptr};
    std::atomic<uintptr_t> dwUserData{0};
    std::atomic<int32_t> stopRequest{0};
    std::atomic<int32_t> status{PLAYSTATUS_IDLE};
    std::atomic<std::thread::id> loopThread{};  // thread running the loop; none when idle

    // Control: play, stop, pause and resume change phase and status under
    // this lock (never held while waiting for a loop).
    std::mutex control;
    std::condition_variable ended;
    PlayPhase phase = PlayPhase::kIdle;
    uint64_t playback = 0;                // counts playbacks started (claimed)
    bool destroyed = false;               // being destroyed: no playback may start
    std::thread thread;                   // asynchronous loop, joined by the next stop, play or destroy
    std::shared_ptr<MessageQueue> queue;  // the loop thread's queue

    // Held while a notification goes out; a stop takes it once after
    // raising its flag, so no notification starts after the stop returned.
    std::recursive_mutex notifyLock;

    // The open device while playing; pause and resume reach it from other
    // threads.
    std::mutex deviceLock;
    std::shared_ptr<WaveOut> device;

    // Loop-thread bookkeeping.
    PlayBuffer buffers[2];
    uint32_t timer = 0;       // insert-info timer of the loop's queue; 0 when none
    uint32_t playedBase = 0;  // bytes of all buffers that finished playing
    int32_t watched = 0;      // buffer whose insert information the timer reports

    std::shared_ptr<WaveOut> Device() {
        std::lock_guard<std::mutex> g(deviceLock);
        return device;
    }
    bool OnLoopThread() const { return loopThread.load() == std::this_thread::get_id(); }
};

using PlayRecordPtr = std::shared_ptr<PlayRecord>;

}  // namespace vela
