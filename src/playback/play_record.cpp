// The player record's end: the last hold joins (or, when it is the loop's
// own thread, lets go of) a loop thread that was never joined.
#include "playback/play_record.h"

namespace vela {

PlayRecord::~PlayRecord() {
    // The last hold may be the loop thread's own, once its player is gone.
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

}  // namespace vela
