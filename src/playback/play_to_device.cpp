// The device playback loop, its notifications and the timed insert-info
// reports.
//
// Waiting for a buffer runs the thread's message loop until the buffer's
// completion or a stop request. Completions and stops wake the wait without
// queueing a message, so a synchronous playback on an application thread
// leaves nothing behind in that thread's queue; a quit message the
// application posts meanwhile is handed back to its queue at the end.
#include "playback/play_to_device.h"

#include "log/log_message.h"
#include "platform/window.h"
#include "playback/play_session.h"
#include "runtime/workers.h"

namespace vela {
namespace {

constexpr uint32_t kInsertInfoPeriodMs = 100;

enum class Sent { kGoOn, kRefused, kStopped };

// One notification: the window message and/or the callback. Nothing goes
// out once a stop has been requested.
Sent Notify(PlayRecord &r, uint32_t code, uint32_t param) {
    std::lock_guard<std::recursive_mutex> g(r.notifyLock);
    if (r.stopRequest.load()) return Sent::kStopped;
    if (const VelaHwnd hwnd = r.hwnd.load()) PostMessage(hwnd, WM_PLAYNOTIFY, code, param);
    if (const VelaNotifyProc cb = r.lpfnCallback.load())
        return cb(code, param, r.dwUserData.load()) ? Sent::kGoOn : Sent::kRefused;
    return Sent::kGoOn;
}

bool Stopping(const PlayRecord &r) { return r.stopRequest.load() != 0; }

// Runs the message loop until buffer b has played or a stop is requested.
void WaitForBuffer(PlayRecord &r, int32_t b, bool *sawQuit) {
    MessageQueue &q = *r.queue;
    while (!r.buffers[b].done.load() && !Stopping(r)) {
        VelaMsg msg{};
        switch (q.GetOrWake(&msg)) {
        case MessageQueue::Got::kMessage: DispatchMessage(msg); break;
        case MessageQueue::Got::kQuit: *sawQuit = true; break;
        default: break;
        }
    }
}

void ForgetInsertInfo(PlayBuffer &b) {
    b.info = nullptr;
    b.infoCount = 0;
    b.infoNext = 0;
}

void KillInsertInfoTimer(PlayRecord &r) {
    if (r.timer != 0) r.queue->KillTimer(r.timer);
    r.timer = 0;
}

void InsertInfoTimer(uint32_t, void *context) {
    PlayRecord &r = *static_cast<PlayRecord *>(context);
    if (ProcessInsertInfo(r.watched, r) == 0) KillInsertInfoTimer(r);
}

}  // namespace

int32_t ProcessInsertInfo(int32_t b, PlayRecord &r) {
    std::shared_ptr<WaveOut> dev = r.Device();
    PlayBuffer &buf = r.buffers[b];
    if (!dev || !buf.info || !r.lpfnCallback.load() || !r.hwnd.load()) return 0;
    while (buf.infoNext < buf.infoCount) {
        uint64_t pos = 0;
        if (!dev->Position(&pos)) return 0;
        const InsertInfo &rec = buf.info[buf.infoNext];
        if (static_cast<uint32_t>(pos) - r.playedBase < rec.dwInfoOffset) return 1;
        if (rec.nInfoType == 0 || rec.nInfoType == 1) {
            if (Notify(r, rec.nInfoType == 0 ? NOTIFY_INFO0 : NOTIFY_INFO1, rec.dwInfoValue) != Sent::kGoOn) return 0;
        }
        ++buf.infoNext;
    }
    ForgetInsertInfo(buf);
    return 0;
}

int32_t PlayToDevice(PlayRecord &r) {
    // Counted for Vela_End until the player is idle again: the end waits
    // for a loop inside its NOTIFY_END instead of refusing.
    Work work = Work::Begin();
    const uint32_t sid = r.session.load();
    std::shared_ptr<WaveOut> dev = r.Device();
    bool sawQuit = false;

    Notify(r, NOTIFY_BEGIN, PlaySessionTextLength(sid));
    for (PlayBuffer &b : r.buffers) {
        b.header = WaveHeader{};
        b.done.store(false);
        b.queuedBytes = 0;
        ForgetInsertInfo(b);
    }
    r.playedBase = 0;
    uint32_t lastRead = 0;
    int32_t index = 0;
    bool first = true;
    int32_t rc = ERR_NONE;

    for (;;) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        // The pull overwrites this buffer pair's insert information.
        ForgetInsertInfo(r.buffers[index]);
        rc = PlaySessionPull(sid, index, &data, &len, &info, &count);
        LogMessage(kLogDetail, "After SessionGetData index(%d) dwDataLen(%d) nInsertInfo(%d):%d \n", index,
                   static_cast<int>(len), count, rc);
        if (rc == ERR_MORETEXT) {
            PlayBuffer &b = r.buffers[index];
            b.done.store(false);
            b.header = WaveHeader{static_cast<const uint8_t *>(data), len};
            if (!dev->Write(&b.header)) {
                LogMessage(kLogError, "Failed to play to device.\n");
                // 16 would read as "more text": the device's failure is told.
                rc = ERR_OPENDEVICE;
                break;
            }
            b.queuedBytes = len;
        }
        if ((rc == ERR_MORETEXT || rc == ERR_NONE) && !first) {
            const int32_t other = 1 - index;
            WaitForBuffer(r, other, &sawQuit);
            if (!Stopping(r)) {
                ProcessInsertInfo(other, r);
                r.playedBase += r.buffers[other].queuedBytes;
            }
            // Audio the device took and then lost ends the playback as a
            // refused write does.
            if (!Stopping(r) && dev->Failed()) {
                LogMessage(kLogError, "Failed to play to device.\n");
                rc = ERR_OPENDEVICE;
                break;
            }
        }
        first = false;
        if (Stopping(r)) {
            rc = ERR_ABORTED;
            break;
        }
        if (rc != ERR_MORETEXT) break;

        const uint32_t read = PlaySessionReadBytes(sid);
        if (read != lastRead) {
            if (lastRead != 0) {
                const Sent s = Notify(r, NOTIFY_SENTEND, lastRead);
                if (s == Sent::kRefused) LogMessage(kLogError, "NOTIFY_SENDEND failed. dwLastBytes: %d\n", lastRead);
                if (s != Sent::kGoOn) {
                    rc = ERR_ABORTED;
                    break;
                }
            }
            const Sent s = Notify(r, NOTIFY_SENTBEGIN, read);
            if (s == Sent::kRefused) LogMessage(kLogError, "NOTIFY_SENTBEGIN failed. dwBytes: %d\n", read);
            if (s != Sent::kGoOn) {
                rc = ERR_ABORTED;
                break;
            }
            lastRead = read;
        }
        for (int32_t i = 0; i < count; ++i)
            if (info[i].nInfoType == 0) Notify(r, NOTIFY_INFO0, read);
        if (count > 0 && r.lpfnCallback.load() && r.hwnd.load()) {
            PlayBuffer &b = r.buffers[index];
            b.info = info;
            b.infoCount = count;
            b.infoNext = 0;
            KillInsertInfoTimer(r);
            r.watched = index;
            r.timer = r.queue->SetTimer(kInsertInfoPeriodMs, InsertInfoTimer, &r);
        }
        if (Stopping(r)) {
            rc = ERR_ABORTED;
            break;
        }
        index = 1 - index;
    }

    LogMessage(kLogDetail, "PlayToDevice Thread break\n");
    ProcessInsertInfo(index, r);
    LogMessage(kLogDetail, "PlayToDevice break ProcessInsertInfo\n");
    KillInsertInfoTimer(r);

    // Reset cuts off what is still queued; after it the device touches no
    // header any more.
    dev->Reset();
    {
        std::lock_guard<std::mutex> g(r.deviceLock);
        r.device.reset();
    }
    dev.reset();
    for (PlayBuffer &b : r.buffers) {
        b.header = WaveHeader{};
        ForgetInsertInfo(b);
    }

    if (!Stopping(r) && rc == ERR_NONE) Notify(r, NOTIFY_SENTEND, lastRead);
    PlaySessionStop(sid);
    r.session.store(0);
    work.Ending();
    if (!Stopping(r)) Notify(r, NOTIFY_END, static_cast<uint32_t>(rc));
    {
        std::lock_guard<std::mutex> g(r.control);
        r.status.store(PLAYSTATUS_IDLE);
        r.phase = PlayPhase::kEnding;
    }
    work.Leave();
    LogMessage(kLogDetail, "PlayToDevice Thread End\n");
    if (sawQuit) r.queue->Post(VelaMsg{0, VELA_WM_QUIT, 0, 0});
    return rc;
}

}  // namespace vela
