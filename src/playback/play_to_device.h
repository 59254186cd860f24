// PlayToDevice: the playback loop of a started player. It pulls the
// session's blocks, keeps two of them queued on the device, waits for each
// through the running thread's message queue (dispatching whatever else
// arrives there), and reports progress to the player's window and callback.
#pragma once

#include <cstdint>

#include "playback/play_record.h"

namespace vela {

// Runs on the player's thread (asynchronous) or the caller's (synchronous),
// with the record's session, device and queue in place. ERR_NONE when the
// whole text was played, ERR_ABORTED after a stop or a refused
// notification, ERR_OPENDEVICE when a block could not be queued or the
// device lost one, or the session's error. Ends with the device closed, the
// session stopped and the status idle. The loop counts for Vela_End as work
// (runtime/workers.h) until the status is idle.
int32_t PlayToDevice(PlayRecord &r);

// Reports the insert information of buffer b that the device's position
// has reached (needs both a window and a callback). 1 when a record of the
// buffer still waits for its position, else 0.
int32_t ProcessInsertInfo(int32_t b, PlayRecord &r);

}  // namespace vela
