// Live-session table: ids to shared records under one mutex, and the
// counted holds that keep a record alive while calls run on it.
#include "session/session_table.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vela {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, std::shared_ptr<VELASESSION>> records;
    uint32_t nextId = 1;
};

// Never destroyed: sessions may be stopped from other threads while the
// process ends.
Table &TheTable() {
    static Table *t = new Table;
    return *t;
}

bool HeldByThisThread(VELASESSION &s) {
    std::lock_guard<std::mutex> g(s.use.lock);
    const auto &h = s.use.holders;
    return std::find(h.begin(), h.end(), std::this_thread::get_id()) != h.end();
}

}  // namespace

SessionRef::SessionRef(std::shared_ptr<VELASESSION> s) : s_(std::move(s)), holder_(std::this_thread::get_id()) {
    if (!s_) return;
    std::lock_guard<std::mutex> g(s_->use.lock);
    s_->use.holders.push_back(holder_);
}

SessionRef &SessionRef::operator=(SessionRef &&other) noexcept {
    if (this != &other) {
        Release();
        s_ = std::move(other.s_);
        holder_ = other.holder_;
    }
    return *this;
}

void SessionRef::Release() {
    if (!s_) return;
    {
        std::lock_guard<std::mutex> g(s_->use.lock);
        auto &h = s_->use.holders;
        auto it = std::find(h.begin(), h.end(), holder_);
        if (it != h.end()) h.erase(it);
        if (h.empty()) s_->use.left.notify_all();
    }
    s_.reset();
}

uint32_t SessionTableAdd(SessionPtr &s) {
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    // Ids grow monotonically (skipping 0 and any still in use after a wrap).
    for (uint64_t tries = 0; tries < 0x100000000ull; ++tries) {
        const uint32_t id = t.nextId++;
        if (id == 0 || t.records.count(id)) continue;
        s->dwSessionID = id;
        t.records.emplace(id, std::shared_ptr<VELASESSION>(std::move(s)));
        return id;
    }
    return 0;
}

SessionRef SessionTableFind(uint32_t id) {
    if (id == 0) return SessionRef();
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(id);
    if (it == t.records.end() || it->second->dwMagic != kSessionMagic) return SessionRef();
    // Taken under the table lock, so a stop cannot free the record between
    // the look-up and the hold.
    return SessionRef(it->second);
}

int32_t SessionTableRemove(uint32_t id, std::shared_ptr<VELASESSION> *out) {
    if (id == 0) return ERR_INVALIDSESSION;
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(id);
    if (it == t.records.end() || it->second->dwMagic != kSessionMagic) return ERR_INVALIDSESSION;
    if (HeldByThisThread(*it->second)) return ERR_BUSY;
    // Loops driving the session are asked to end before the id goes, so
    // that a call which finds the id gone also sees the request.
    it->second->bWaitStop.store(1);
    *out = std::move(it->second);
    t.records.erase(it);
    return ERR_NONE;
}

size_t SessionTableSize() {
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    return t.records.size();
}

}  // namespace vela
