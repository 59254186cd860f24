// PlayRegistry: play handles to player records, under one re-entrant lock,
// with the handle counter (never reset, so handles are not reused while the
// library is loaded) and the default handle of the single-player calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "playback/play_record.h"

namespace vela {

class PlayRegistry {
public:
    // The record of a handle, or null.
    PlayRecordPtr Find(uint32_t hPlay);
    // Inserts a new idle record under the next handle and returns it; 0 when
    // the handle space is spent or memory runs out.
    uint32_t Create();
    // Removes a handle; false when it is not there.
    bool Remove(uint32_t hPlay);
    // Every handle, in order.
    std::vector<uint32_t> Handles();
    // Records matching a test, taken under the lock.
    std::vector<PlayRecordPtr> Select(const std::function<bool(const PlayRecord &)> &match);

    // The default player's handle, created when it is not in the registry.
    uint32_t DefaultHandle(uint32_t (*create)());
    void ForgetDefault();

    std::recursive_mutex &lock() { return lock_; }

private:
    std::recursive_mutex lock_;
    std::map<uint32_t, PlayRecordPtr> records_;
    uint32_t counter_ = 0;
    uint32_t default_ = 0;
};

// The process's registry (never destroyed: players may be stopped from
// other threads while the process exits).
PlayRegistry &Players();

}  // namespace vela
