// Callback synthesis: a session started in PLAYMODE_SYNC or PLAYMODE_ASYNC
// is driven by the library, which hands every block and event to the
// caller's VelaDataProc.
#pragma once

#include <cstdint>

#include <vela/vela.h>

#include "runtime/workers.h"
#include "session/session.h"

namespace vela {

// Vela_SessionExec after the call frame: 14 (not a live session), 46 (a
// pull session), 8 (a loop or block request runs on it), 27 (no callback).
// A synchronous session runs SessionSynth here and returns its result; an
// asynchronous one starts a worker thread that runs it (joined by
// SessionStop or the last Vela_End) and returns 0, or 22 when the thread
// cannot be started. Either run counts for Vela_End as work
// (runtime/workers.h) until it has left, for local and remote sessions
// alike.
// Running a finished session again gives NOTIFY_BEGIN, then NOTIFY_END with
// ERR_PLAYSTATE.
int32_t SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData);

// The callback loop on a session the calling thread holds, with the busy
// flag already set: per block, NOTIFY_SENTEND for the stretch just passed,
// NOTIFY_INFO0/1 per insert-info record, NOTIFY_SENTBEGIN for the new
// position, NOTIFY_DATA with the block; NOTIFY_SENTEND and NOTIFY_END at the
// end. A false result of SENTEND (but the last), SENTBEGIN or DATA, or a
// waiting stop seen between blocks, ends it with ERR_ABORTED. Clears the
// busy flag after NOTIFY_END and returns the result reported there. The
// loop's work is marked ending right before NOTIFY_END.
int32_t SessionSynth(VELASESSION &s, Work &work);

}  // namespace vela
