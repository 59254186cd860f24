// The block pump's loop (block_pump.h) and the held-session source.
#include "session/block_pump.h"

namespace vela {
namespace {

// A SENTEND or SENTBEGIN: true when the loop may go on.
bool Report(BlockSink &sink, uint32_t code, uint32_t param, int32_t blockRc) {
    const Sent sent = sink.Notify(code, param);
    if (sent == Sent::kRefused) sink.Refused(code, param, blockRc);
    return sent == Sent::kGoOn;
}

void ReportInsertInfo(BlockSink &sink, const PumpBlock &b) {
    const bool values = sink.Info() == InfoRule::kRecordValue;
    for (int32_t i = 0; i < b.count; ++i) {
        const InsertInfo &rec = b.info[i];
        if (rec.nInfoType == 0) sink.Notify(NOTIFY_INFO0, values ? rec.dwInfoValue : b.position);
        if (rec.nInfoType == 1 && values) sink.Notify(NOTIFY_INFO1, rec.dwInfoValue);
    }
}

}  // namespace

void HeldSessionBlocks::Next(int32_t index, PumpBlock &b) {
    b.rc = guarded_ ? SessionGetData(&s_, index, &b.data, &b.len, 0, &b.info, &b.count)
                    : GetDataComm(&s_, index, &b.data, &b.len, 0, &b.info, &b.count);
}

int32_t PumpBlocks(BlockSource &source, BlockSink &sink) {
    uint32_t last = 0;  // position of the stretch being read; 0 before the first
    int32_t index = 0;
    int32_t rc = ERR_NONE;
    bool synthesisFailed = false;
    for (;;) {
        PumpBlock b;
        b.index = index;
        source.Next(index, b);
        b.position = source.ReadPosition();
        if ((rc = sink.Arrived(b)) != kPumpGoOn) break;
        const bool more = b.rc == ERR_MORETEXT;
        if (b.position != last && last != 0 && (more || sink.PassedAtEnd()) &&
            !Report(sink, NOTIFY_SENTEND, last, b.rc)) {
            rc = ERR_ABORTED;
            break;
        }
        if (!more) {
            // A stop also ends a remote session's wait for its server: then
            // the stop, not the server, ended it.
            if (b.rc == ERR_NONE) {
                rc = ERR_NONE;
            } else if (sink.Stopping()) {
                rc = ERR_ABORTED;
            } else {
                rc = b.rc;
                synthesisFailed = true;
            }
            break;
        }
        if ((rc = sink.Keep(b)) != kPumpGoOn) break;
        if (sink.Info() == InfoRule::kRecordValue) ReportInsertInfo(sink, b);
        if (b.position != last) {
            if (!Report(sink, NOTIFY_SENTBEGIN, b.position, b.rc)) {
                rc = ERR_ABORTED;
                break;
            }
            last = b.position;
        }
        if (sink.Info() == InfoRule::kTextPosition) ReportInsertInfo(sink, b);
        if ((rc = sink.Deliver(b)) != kPumpGoOn) break;
        // Set only by a stop that waits for this loop: the stop does not
        // wait for the rest of the text.
        if (sink.Stopping()) {
            sink.Canceled();
            rc = ERR_ABORTED;
            break;
        }
        index = 1 - index;
    }
    rc = sink.Finish(rc, synthesisFailed);
    if (rc == ERR_NONE) sink.Notify(NOTIFY_SENTEND, last);
    return rc;
}

}  // namespace vela
