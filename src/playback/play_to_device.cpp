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
#include "session/block_pump.h"

namespace vela {
namespace {

constexpr uint32_t kInsertInfoPeriodMs = 100;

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

namespace {

// The player's session by id: each pull takes its own hold.
class PlayerBlocks : public BlockSource {
public:
    explicit PlayerBlocks(PlayRecord &r) : r_(r), sid_(r.session.load()) {}
    void Next(int32_t index, PumpBlock &b) override {
        // The pull overwrites this buffer pair's insert information.
        ForgetInsertInfo(r_.buffers[index]);
        b.rc = PlaySessionPull(sid_, index, &b.data, &b.len, &b.info, &b.count);
        LogMessage(kLogDetail, "After SessionGetData index(%d) dwDataLen(%d) nInsertInfo(%d):%d \n", index,
                   static_cast<int>(b.len), b.count, b.rc);
    }
    uint32_t ReadPosition() override { return PlaySessionReadBytes(sid_); }

private:
    PlayRecord &r_;
    const uint32_t sid_;
};

// The device as the pump's sink: a block is queued as it arrives, the one
// before it is waited for, and its insert information is reported at once
// (the text position) and, with a window and a callback, again when the
// device reaches each record (the record's value, by the timer).
class DeviceSink : public BlockSink {
public:
    DeviceSink(PlayRecord &r, std::shared_ptr<WaveOut> dev, bool *sawQuit)
        : r_(r), dev_(std::move(dev)), sawQuit_(sawQuit) {}
    // The immediate report gets the text position reached.
    InfoRule Info() const override { return InfoRule::kTextPosition; }
    // The end of the text has no audio for the device to reach.
    bool PassedAtEnd() const override { return false; }
    Sent Notify(uint32_t code, uint32_t param) override { return vela::Notify(r_, code, param); }
    void Refused(uint32_t code, uint32_t param, int32_t) override {
        if (code == NOTIFY_SENTEND)
            LogMessage(kLogError, "NOTIFY_SENDEND failed. dwLastBytes: %d\n", param);
        else
            LogMessage(kLogError, "NOTIFY_SENTBEGIN failed. dwBytes: %d\n", param);
    }
    int32_t Arrived(const PumpBlock &b) override {
        index_ = b.index;
        if (b.rc == ERR_MORETEXT) {
            PlayBuffer &buf = r_.buffers[b.index];
            buf.done.store(false);
            buf.header = WaveHeader{static_cast<const uint8_t *>(b.data), b.len};
            if (!dev_->Write(&buf.header)) {
                LogMessage(kLogError, "Failed to play to device.\n");
                // 16 would read as "more text": the device's failure is told.
                return ERR_OPENDEVICE;
            }
            buf.queuedBytes = b.len;
        }
        if ((b.rc == ERR_MORETEXT || b.rc == ERR_NONE) && !first_) {
            const int32_t other = 1 - b.index;
            WaitForBuffer(r_, other, sawQuit_);
            if (!Stopping()) {
                ProcessInsertInfo(other, r_);
                r_.playedBase += r_.buffers[other].queuedBytes;
            }
            // Audio the device took and then lost ends the playback as a
            // refused write does.
            if (!Stopping() && dev_->Failed()) {
                LogMessage(kLogError, "Failed to play to device.\n");
                return ERR_OPENDEVICE;
            }
        }
        first_ = false;
        return Stopping() ? ERR_ABORTED : kPumpGoOn;
    }
    int32_t Deliver(const PumpBlock &b) override {
        if (b.count > 0 && r_.lpfnCallback.load() && r_.hwnd.load()) {
            PlayBuffer &buf = r_.buffers[b.index];
            buf.info = b.info;
            buf.infoCount = b.count;
            buf.infoNext = 0;
            KillInsertInfoTimer(r_);
            r_.watched = b.index;
            r_.timer = r_.queue->SetTimer(kInsertInfoPeriodMs, InsertInfoTimer, &r_);
        }
        return kPumpGoOn;
    }
    bool Stopping() override { return vela::Stopping(r_); }
    // The device is closed before the closing SENTEND.
    int32_t Finish(int32_t rc, bool) override {
        LogMessage(kLogDetail, "PlayToDevice Thread break\n");
        ProcessInsertInfo(index_, r_);
        LogMessage(kLogDetail, "PlayToDevice break ProcessInsertInfo\n");
        KillInsertInfoTimer(r_);

        // Reset cuts off what is still queued; after it the device touches
        // no header any more.
        dev_->Reset();
        {
            std::lock_guard<std::mutex> g(r_.deviceLock);
            r_.device.reset();
        }
        dev_.reset();
        for (PlayBuffer &buf : r_.buffers) {
            buf.header = WaveHeader{};
            ForgetInsertInfo(buf);
        }
        return rc;
    }

private:
    PlayRecord &r_;
    std::shared_ptr<WaveOut> dev_;
    bool *sawQuit_;
    int32_t index_ = 0;  // buffer pair of the last pull
    bool first_ = true;
};

}  // namespace

int32_t PlayToDevice(PlayRecord &r) {
    // Counted for Vela_End until the player is idle again: the end waits
    // for a loop inside its NOTIFY_END instead of refusing.
    Work work = Work::Begin();
    const uint32_t sid = r.session.load();
    bool sawQuit = false;

    Notify(r, NOTIFY_BEGIN, PlaySessionTextLength(sid));
    for (PlayBuffer &b : r.buffers) {
        b.header = WaveHeader{};
        b.done.store(false);
        b.queuedBytes = 0;
        ForgetInsertInfo(b);
    }
    r.playedBase = 0;

    PlayerBlocks source(r);
    DeviceSink sink(r, r.Device(), &sawQuit);
    const int32_t rc = PumpBlocks(source, sink);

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
