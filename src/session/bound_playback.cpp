// The bound-playback wait handed in by the player layer.
#include "session/bound_playback.h"

#include <atomic>

namespace vela {
namespace {
std::atomic<BoundPlaybackWait> gWait{nullptr};
}

void SetBoundPlaybackWait(BoundPlaybackWait wait) { gWait.store(wait); }

void WaitForBoundPlayback(uint32_t dwSessionID) {
    if (BoundPlaybackWait wait = gWait.load()) wait(dwSessionID);
}

}  // namespace vela
