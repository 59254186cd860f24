// The wait of a session stop for the playback threads bound to the session.
// Players sit above sessions, so the player layer hands its wait in here.
#pragma once

#include <cstdint>

namespace vela {

// Waits until every playback loop bound to the session, other than one on
// the calling thread, has ended.
using BoundPlaybackWait = void (*)(uint32_t dwSessionID);
void SetBoundPlaybackWait(BoundPlaybackWait wait);
// Runs the wait set, if any.
void WaitForBoundPlayback(uint32_t dwSessionID);

}  // namespace vela
