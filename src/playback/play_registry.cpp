// The player registry.
#include "playback/play_registry.h"

#include <new>

namespace vela {

// Maps play handles to shared player records under one re-entrant lock. Handles count up from 1,
// so 0 can signal failure. Lookups return their own hold on a record, which keeps it usable after
// the lock is released or the handle removed.
PlayRegistry &Players() {
    static PlayRegistry *r = new PlayRegistry;
    return *r;
}

PlayRecordPtr PlayRegistry::Find(uint32_t hPlay) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = records_.find(hPlay);
    return it == records_.end() ? nullptr : it->second;
}

uint32_t PlayRegistry::Create() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (counter_ == UINT32_MAX) return 0;
    const uint32_t h = counter_ + 1;
    PlayRecordPtr r;
    try {
        r = std::make_shared<PlayRecord>(h);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    // Advanced only once the record exists, so a failed allocation uses up no handle.
    counter_ = h;
    r->status = PLAYSTATUS_IDLE;
    records_.emplace(h, std::move(r));
    return h;
}

bool PlayRegistry::Remove(uint32_t hPlay) {
    // Declared before the guard, so it is destroyed after it: dropping the last hold can join a
    // loop thread.
    PlayRecordPtr gone;  // released after the lock
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = records_.find(hPlay);
    if (it == records_.end()) return false;
    gone = std::move(it->second);
    records_.erase(it);
    return true;
}

std::vector<uint32_t> PlayRegistry::Handles() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<uint32_t> out;
    for (const auto &e : records_) out.push_back(e.first);
    return out;
}

std::vector<PlayRecordPtr> PlayRegistry::Select(const std::function<bool(const PlayRecord &)> &match) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<PlayRecordPtr> out;
    for (const auto &e : records_)
        if (match(*e.second)) out.push_back(e.second);
    return out;
}

uint32_t PlayRegistry::DefaultHandle(uint32_t (*create)()) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    // PlayerCreate takes this lock again through Create, hence a re-entrant mutex. A failed create
    // leaves 0, so the next call tries again.
    if (default_ == 0 || records_.count(default_) == 0) default_ = create();
    return default_;
}

void PlayRegistry::ForgetDefault() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    default_ = 0;
}

}  // namespace vela
