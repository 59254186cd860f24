// The player calls. Control calls change a player's phase and status under
// its control lock and never hold it while waiting for a loop; a call from
// the loop's own thread (a callback, or a window procedure dispatched by a
// synchronous loop) never waits for that loop.
#include "playback/play_calls.h"

#include <system_error>
#include <utility>

#include "runtime/runtime.h"
#include "log/log_message.h"
#include "playback/audio_device.h"
#include "playback/play_registry.h"
#include "playback/play_session.h"
#include "platform/thread_queue.h"
#include "platform/window.h"
#include "playback/play_to_device.h"
#include "session/bound_playback.h"

namespace vela {
namespace {

bool Active(int32_t status) { return status == PLAYSTATUS_PLAYING || status == PLAYSTATUS_PAUSED; }

PlayRecordPtr FindOrLog(uint32_t hPlay, const char *call) {
    PlayRecordPtr r = Players().Find(hPlay);
    if (!r) LogMessage(kLogError, "%s Invalid play handle : %x\n", call, hPlay);
    return r;
}

// Waits, without the lock, until the record's playback has wound down.
void WaitIdle(PlayRecord &r, std::unique_lock<std::mutex> &lk) {
    r.ended.wait(lk, [&] { return r.phase == PlayPhase::kIdle; });
}

// Waits until the given playback has wound down (a later one may have
// started by then).
void WaitEnded(PlayRecord &r, std::unique_lock<std::mutex> &lk, uint64_t playback) {
    r.ended.wait(lk, [&] { return r.playback != playback || r.phase == PlayPhase::kIdle; });
}

// Joins an asynchronous loop thread that has ended (phase idle).
void Reap(PlayRecord &r, std::unique_lock<std::mutex> &lk) {
    std::thread t = std::move(r.thread);
    lk.unlock();
    if (t.joinable()) t.join();
    lk.lock();
}

void EndPlayback(PlayRecord &r) {
    r.stopRequest.store(0);
    {
        std::lock_guard<std::mutex> g(r.control);
        r.loopThread.store(std::thread::id());
        r.status.store(PLAYSTATUS_IDLE);
        r.phase = PlayPhase::kIdle;
    }
    r.ended.notify_all();
}

void PlaybackThread(PlayRecordPtr r) {
    AdoptQueue(r->queue);
    r->loopThread.store(std::this_thread::get_id());
    PlayToDevice(*r);
    EndPlayback(*r);
}

// Under control: a paused device restarts.
int32_t ResumeLocked(PlayRecord &r) {
    if (r.status.load() != PLAYSTATUS_PAUSED) return ERR_PLAYSTATE;
    r.status.store(PLAYSTATUS_PLAYING);
    std::shared_ptr<WaveOut> dev = r.Device();
    return dev && dev->Restart() ? ERR_NONE : ERR_RESUMEDEVICE;
}

int32_t Stop(PlayRecord &r) {
    std::unique_lock<std::mutex> lk(r.control);
    if (r.status.load() == PLAYSTATUS_PAUSED) {
        const int32_t rc = ResumeLocked(r);
        if (rc != ERR_NONE) return rc;
    }
    if (r.status.load() != PLAYSTATUS_PLAYING) return ERR_PLAYSTATE;
    r.stopRequest.store(1);
    std::shared_ptr<MessageQueue> q = r.queue;
    const bool own = r.OnLoopThread();
    const bool async = r.mode.load() == PLAYMODE_ASYNC;
    const uint64_t playback = r.playback;
    const uint32_t sid = r.session.load();
    lk.unlock();
    // A pull waiting for a server ends now rather than at its idle limit.
    PlaySessionCancel(sid);
    // A notification in progress ends before the stop returns; later ones
    // see the request and are not sent.
    { std::lock_guard<std::recursive_mutex> barrier(r.notifyLock); }
    if (q) q->Wake();
    // The loop's own thread, and a synchronous playback on another caller's
    // thread, are only asked to stop.
    if (own || !async) return ERR_NONE;
    lk.lock();
    WaitEnded(r, lk, playback);
    // A playback started meanwhile joined this one's thread itself.
    if (r.playback == playback) Reap(r, lk);
    return ERR_NONE;
}

// Undoes a start that cannot go on: the device is closed, the session
// stopped and the playback ended; code is the start's result.
int32_t GiveUpStart(PlayRecord &r, uint32_t sid, std::shared_ptr<WaveOut> dev, int32_t code) {
    {
        std::lock_guard<std::mutex> g(r.deviceLock);
        r.device.reset();
    }
    dev.reset();
    PlaySessionStop(sid);
    r.session.store(0);
    EndPlayback(r);
    return code;
}

// A start that finds its player being destroyed gives up.
int32_t Abandon(PlayRecord &r, uint32_t sid, std::shared_ptr<WaveOut> dev) {
    return GiveUpStart(r, sid, std::move(dev), ERR_INVALIDPLAYHANDLE);
}

int32_t StartSync(PlayRecord &r, uint32_t sid, int32_t bits, int32_t rate) {
    r.mode.store(PLAYMODE_SYNC);
    r.loopThread.store(std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> g(r.control);
        r.queue = CurrentQueue();
    }
    std::shared_ptr<WaveOut> dev = OpenPlayDevice(r, bits, rate);
    if (!dev) {
        PlaySessionStop(sid);
        EndPlayback(r);
        return ERR_OPENDEVICE;
    }
    {
        std::lock_guard<std::mutex> g(r.deviceLock);
        r.device = dev;
    }
    bool running = false;
    {
        std::lock_guard<std::mutex> g(r.control);
        if (!r.destroyed) {
            r.session.store(sid);
            r.status.store(PLAYSTATUS_PLAYING);
            r.phase = PlayPhase::kRunning;
            running = true;
        }
    }
    if (!running) return Abandon(r, sid, dev);
    const int32_t rc = PlayToDevice(r);
    EndPlayback(r);
    // The last notifications for this thread's windows are delivered before
    // the call returns, with whatever else waits in its queue.
    DispatchWaiting(*CurrentQueue());
    return rc;
}

int32_t StartAsync(const PlayRecordPtr &rp, uint32_t sid, int32_t bits, int32_t rate) {
    PlayRecord &r = *rp;
    bool running = false;
    {
        std::lock_guard<std::mutex> g(r.control);
        if (!r.destroyed) {
            r.mode.store(PLAYMODE_ASYNC);
            r.queue = std::make_shared<MessageQueue>();
            r.session.store(sid);
            r.status.store(PLAYSTATUS_PLAYING);
            r.phase = PlayPhase::kRunning;
            running = true;
        }
    }
    if (!running) return Abandon(r, sid, nullptr);
    std::shared_ptr<WaveOut> dev = OpenPlayDevice(r, bits, rate);
    if (!dev) {
        PlaySessionStop(sid);
        r.session.store(0);
        EndPlayback(r);
        return ERR_OPENDEVICE;
    }
    {
        std::lock_guard<std::mutex> g(r.deviceLock);
        r.device = dev;
    }
    try {
        // The handle is recorded at once, so a stop right after this call
        // returns always waits for the thread.
        std::lock_guard<std::mutex> g(r.control);
        r.thread = std::thread(PlaybackThread, rp);
        r.loopThread.store(r.thread.get_id());
    } catch (const std::system_error &) {
        return GiveUpStart(r, sid, std::move(dev), ERR_CREATETHREAD);
    }
    return ERR_NONE;
}

// The session stop's wait for loops playing that session.
void WaitForSessionPlayers(uint32_t sid) {
    const std::thread::id self = std::this_thread::get_id();
    auto bound = Players().Select([&](const PlayRecord &r) {
        const std::thread::id t = r.loopThread.load();
        return r.session.load() == sid && t != std::thread::id() && t != self;
    });
    for (const PlayRecordPtr &r : bound) {
        std::unique_lock<std::mutex> lk(r->control);
        WaitIdle(*r, lk);
    }
}

}  // namespace

uint32_t PlayerCreate() {
    if (!IsInitialised()) return 0;
    static std::once_flag hooked;
    std::call_once(hooked, [] { SetBoundPlaybackWait(WaitForSessionPlayers); });
    return Players().Create();
}

int32_t PlayerSetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                      uintptr_t dwUserData) {
    if (!IsInitialised()) return ERR_NOTINIT;
    PlayRecordPtr r = FindOrLog(hPlay, "_Vela_PlaySetPlay");
    if (!r) return ERR_INVALIDPLAYHANDLE;
    r->uDeviceID.store(uDeviceID);
    r->hwnd.store(hwnd);
    r->lpfnCallback.store(lpfnCallback);
    r->dwUserData.store(dwUserData);
    return ERR_NONE;
}

int32_t PlayerPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag) {
    if (!IsInitialised()) return ERR_NOTINIT;
    PlayRecordPtr rp = FindOrLog(hPlay, "_Vela_PlayPlay");
    if (!rp) return ERR_INVALIDPLAYHANDLE;
    PlayRecord &r = *rp;

    const uint32_t first = dwFlag & PLAYFLAG_MASK;
    if (first != 0 && first != PLAYFLAG_STOPFIRST) return ERR_INVALIDPARAM;
    const bool busy = Active(r.status.load());
    if (busy && first == 0) return ERR_PLAYSTATE;
    if (busy) {
        const int32_t rc = Stop(r);
        if (rc != ERR_NONE) return rc;
    }
    uint32_t mode = dwFlag & PLAYMODE_MASK;
    if (mode == 0) mode = PLAYMODE_ASYNC;
    if (mode != PLAYMODE_ASYNC && mode != PLAYMODE_SYNC) return ERR_INVALIDPARAM;
    const uint32_t content = dwFlag & PLAYCONTENT_MASK;
    if (content != PLAYCONTENT_TEXT && content != PLAYCONTENT_TEXTFILE && content != PLAYCONTENT_RESERVED)
        return ERR_INVALIDPARAM;

    {
        std::unique_lock<std::mutex> lk(r.control);
        if (r.destroyed) return ERR_INVALIDPLAYHANDLE;
        // A new playback cannot start from inside the running one.
        if (r.phase != PlayPhase::kIdle && r.OnLoopThread()) return ERR_PLAYSTATE;
        // A playback winding down, or one asked to stop, is waited for.
        r.ended.wait(lk, [&] {
            return r.phase == PlayPhase::kIdle ||
                   ((r.phase == PlayPhase::kRunning || r.phase == PlayPhase::kStarting) && r.stopRequest.load() == 0);
        });
        if (r.phase != PlayPhase::kIdle) return ERR_PLAYSTATE;  // another call started one meanwhile
        // Claimed before the lock is let go to join the last loop's thread.
        r.phase = PlayPhase::kStarting;
        ++r.playback;
        Reap(r, lk);
    }

    uint32_t sid = 0;
    int32_t bits = 0, rate = 0;
    const int32_t rc = PlaySessionStart(pcszText, content, &sid, &bits, &rate);
    if (rc != ERR_NONE) {
        EndPlayback(r);
        return rc;
    }
    return mode == PLAYMODE_SYNC ? StartSync(r, sid, bits, rate) : StartAsync(rp, sid, bits, rate);
}

int32_t PlayerStop(uint32_t hPlay) {
    if (!IsInitialised()) return ERR_NOTINIT;
    PlayRecordPtr r = FindOrLog(hPlay, "_Vela_PlayStop");
    return r ? Stop(*r) : ERR_INVALIDPLAYHANDLE;
}

int32_t PlayerPause(uint32_t hPlay) {
    if (!IsInitialised()) return ERR_NOTINIT;
    PlayRecordPtr r = FindOrLog(hPlay, "_Vela_PlayPause");
    if (!r) return ERR_INVALIDPLAYHANDLE;
    std::lock_guard<std::mutex> g(r->control);
    if (r->status.load() != PLAYSTATUS_PLAYING) return ERR_PLAYSTATE;
    r->status.store(PLAYSTATUS_PAUSED);
    std::shared_ptr<WaveOut> dev = r->Device();
    return dev && dev->Pause() ? ERR_NONE : ERR_PAUSEDEVICE;
}

int32_t PlayerResume(uint32_t hPlay) {
    if (!IsInitialised()) return ERR_NOTINIT;
    PlayRecordPtr r = FindOrLog(hPlay, "_Vela_PlayResume");
    if (!r) return ERR_INVALIDPLAYHANDLE;
    std::lock_guard<std::mutex> g(r->control);
    return ResumeLocked(*r);
}

int32_t PlayerStatus(uint32_t hPlay) {
    if (!IsInitialised()) return 0;
    PlayRecordPtr r = FindOrLog(hPlay, "_Vela_PlayGetStatus");
    return r ? r->status.load() : 0;
}

int32_t PlayerDestroy(uint32_t hPlay) {
    if (PlayerStop(hPlay) != ERR_NONE) LogMessage(kLogError, "_Vela_PlayDestroy _Vela_PlayStop failed!\n");
    PlayRecordPtr r = Players().Find(hPlay);
    if (!r) {
        LogMessage(kLogError, "_Vela_PlayDestroy Invalid play handle : %x\n", hPlay);
        return ERR_INVALIDPLAYHANDLE;
    }
    // No playback starts any more; one that started after the stop above is
    // stopped too. A playback running elsewhere (a synchronous one on
    // another thread) ends before its record goes; one on this very thread
    // keeps the record alive through its own hold.
    {
        std::lock_guard<std::mutex> g(r->control);
        r->destroyed = true;
    }
    if (Active(r->status.load())) Stop(*r);
    if (!r->OnLoopThread()) {
        std::unique_lock<std::mutex> lk(r->control);
        WaitIdle(*r, lk);
        Reap(*r, lk);
    }
    return Players().Remove(hPlay) ? ERR_NONE : ERR_INVALIDPLAYHANDLE;
}

uint32_t DefaultPlayer() { return Players().DefaultHandle(PlayerCreate); }

bool PlayersAllIdle() {
    return Players().Select([](const PlayRecord &r) { return r.status.load() != PLAYSTATUS_IDLE; }).empty();
}

void PlayersDestroyAll() {
    PlayRegistry &reg = Players();
    std::lock_guard<std::recursive_mutex> g(reg.lock());
    reg.ForgetDefault();
    for (uint32_t h : reg.Handles()) PlayerDestroy(h);
}

}  // namespace vela
