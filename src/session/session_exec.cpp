// Callback synthesis: the checks of Vela_SessionExec, the worker thread of
// an asynchronous session, and the loop that reports each block to the
// data callback.
#include "session/session_exec.h"

#include "log/log_message.h"

namespace vela {
namespace {

int32_t Notify(VELASESSION &s, uint32_t code, uint32_t param) {
    return s.lpfnDataCallback(s.dwSessionID, code, param, nullptr, 0, nullptr, 0, s.dwUserData);
}

}  // namespace

int32_t SessionSynth(VELASESSION &s, Work &work) {
    s.bBusy.store(1);
    Notify(s, NOTIFY_BEGIN, SessionTextLength(s));
    int32_t index = 0;
    uint32_t last = 0;
    int32_t rc = ERR_NONE;
    for (;;) {
        void *data = nullptr;
        uint32_t len = 0;
        InsertInfo *info = nullptr;
        int32_t count = 0;
        const int32_t block = GetDataComm(&s, index, &data, &len, 0, &info, &count);
        const uint32_t pos = SessionReadPosition(s);
        if (pos != last && last != 0 && !Notify(s, NOTIFY_SENTEND, last)) {
            LogMessage(kLogDetail, "SessionSynth: NOTIFY_SENTEND failed. GetDataComm return: %d.\n", block);
            rc = ERR_ABORTED;
            break;
        }
        if (block != ERR_MORETEXT) {
            if (block == ERR_NONE) Notify(s, NOTIFY_SENTEND, last);
            // A stop that waits for this loop also ends a remote session's
            // wait for its server: then the stop, not the server, ended it.
            rc = block != ERR_NONE && s.bWaitStop.load() != 0 ? ERR_ABORTED : block;
            break;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (info[i].nInfoType == 0) Notify(s, NOTIFY_INFO0, info[i].dwInfoValue);
            if (info[i].nInfoType == 1) Notify(s, NOTIFY_INFO1, info[i].dwInfoValue);
        }
        if (pos != last) {
            if (!Notify(s, NOTIFY_SENTBEGIN, pos)) {
                LogMessage(kLogDetail, "SessionSynth: NOTIFY_SENTBEGIN failed. dwBytes: %d.\n",
                           static_cast<int32_t>(pos));
                rc = ERR_ABORTED;
                break;
            }
            last = pos;
        }
        if (!s.lpfnDataCallback(s.dwSessionID, NOTIFY_DATA, 0, data, len, info, count, s.dwUserData)) {
            LogMessage(kLogDetail, "SessionSynth: NOTIFY_DATA failed. dwDataLen: %d.\n", static_cast<int32_t>(len));
            rc = ERR_ABORTED;
            break;
        }
        index = 1 - index;
        // Set only by a stop that waits for this loop; a synchronous loop
        // running on another thread than the stop ends here too, so that
        // the stop does not wait for the rest of the text.
        const int32_t waitStop = s.bWaitStop.load();
        if (waitStop != 0) {
            LogMessage(kLogDetail, "SessionSynth: thread canceled. bWaitStop: %d.\n", waitStop);
            rc = ERR_ABORTED;
            break;
        }
    }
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
