// Callback synthesis: the checks of Vela_SessionExec, the worker thread of
// an asynchronous session, and the loop that reports each block to the
// data callback.
#include "session/session_exec.h"

#include "log/log_message.h"
#include "session/block_pump.h"

namespace vela {
namespace {

int32_t Notify(VELASESSION &s, uint32_t code, uint32_t param) {
    return s.lpfnDataCallback(s.dwSessionID, code, param, nullptr, 0, nullptr, 0, s.dwUserData);
}

// The data callback as the pump's sink: every block goes to it with
// NOTIFY_DATA after its reports.
class CallbackSink : public BlockSink {
public:
    explicit CallbackSink(VELASESSION &s) : s_(s) {}
    // A callback gets each record's own value.
    InfoRule Info() const override { return InfoRule::kRecordValue; }
    Sent Notify(uint32_t code, uint32_t param) override {
        return vela::Notify(s_, code, param) ? Sent::kGoOn : Sent::kRefused;
    }
    void Refused(uint32_t code, uint32_t param, int32_t blockRc) override {
        if (code == NOTIFY_SENTEND)
            LogMessage(kLogDetail, "SessionSynth: NOTIFY_SENTEND failed. GetDataComm return: %d.\n", blockRc);
        else
            LogMessage(kLogDetail, "SessionSynth: NOTIFY_SENTBEGIN failed. dwBytes: %d.\n",
                       static_cast<int32_t>(param));
    }
    int32_t Deliver(const PumpBlock &b) override {
        if (s_.lpfnDataCallback(s_.dwSessionID, NOTIFY_DATA, 0, b.data, b.len, b.info, b.count, s_.dwUserData))
            return kPumpGoOn;
        LogMessage(kLogDetail, "SessionSynth: NOTIFY_DATA failed. dwDataLen: %d.\n", static_cast<int32_t>(b.len));
        return ERR_ABORTED;
    }
    // A synchronous loop running on another thread than the stop ends too.
    bool Stopping() override { return s_.bWaitStop.load() != 0; }
    void Canceled() override {
        LogMessage(kLogDetail, "SessionSynth: thread canceled. bWaitStop: %d.\n", s_.bWaitStop.load());
    }

private:
    VELASESSION &s_;
};

}  // namespace

int32_t SessionSynth(VELASESSION &s, Work &work) {
    s.bBusy.store(1);
    Notify(s, NOTIFY_BEGIN, SessionTextLength(s));
    HeldSessionBlocks source(s, false);
    CallbackSink sink(s);
    const int32_t rc = PumpBlocks(source, sink);
    work.Ending();
    Notify(s, NOTIFY_END, static_cast<uint32_t>(rc));
    s.bBusy.store(0);
    return rc;
}

int32_t SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData) {
    SessionRef s = SessionAcquire(dwSessionID);
    if (!s) return ERR_INVALIDSESSION;
    if (s->dwPlayMode != PLAYMODE_ASYNC && s->dwPlayMode != PLAYMODE_SYNC) return ERR_SESSIONMODE;
    if (s->bBusy.exchange(1) != 0) return ERR_BUSY;
    if (!lpfnDataCallback) {
        s->bBusy.store(0);
        return ERR_INVALIDPARAM;
    }
    // Counted for Vela_End, local or remote, until the loop has left.
    Work work = Work::Begin();
    if (!work) {
        s->bBusy.store(0);
        return ERR_MEMORY;
    }
    s->lpfnDataCallback = lpfnDataCallback;
    s->dwUserData = dwUserData;
    if (s->dwPlayMode == PLAYMODE_SYNC) return SessionSynth(*s, work);

    // The worker of an earlier run has finished its loop (the busy flag was
    // clear); it is joined before the new one takes its place. The worker
    // takes a hold of its own, so that a callback stopping its own session
    // is refused instead of waiting for itself.
    WorkJoin(s->synthWork);
    s->synthWork = work.id();
    const int32_t rc = WorkRun(std::move(work), [record = s.shared()](Work &own) {
        SessionRef hold(record);
        SessionSynth(*hold, own);
    });
    if (rc != ERR_NONE) {
        s->synthWork = 0;
        s->bBusy.store(0);
    }
    return rc;
}

}  // namespace vela
