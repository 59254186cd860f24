// Live-session table: ids to records under one mutex.
#include "session/session_table.h"

#include <mutex>
#include <unordered_map>

namespace vela {
namespace {

struct Table {
    std::mutex lock;
    std::unordered_map<uint32_t, SessionPtr> records;
    uint32_t nextId = 1;
};

// Never destroyed: sessions may be stopped from other threads while the
// process ends.
Table &TheTable() {
    static Table *t = new Table;
    return *t;
}

}  // namespace

uint32_t SessionTableAdd(SessionPtr &s) {
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    // Ids grow monotonically (skipping 0 and any still in use after a wrap).
    for (uint64_t tries = 0; tries < 0x100000000ull; ++tries) {
        const uint32_t id = t.nextId++;
        if (id == 0 || t.records.count(id)) continue;
        s->dwSessionID = id;
        t.records.emplace(id, std::move(s));
        return id;
    }
    return 0;
}

VELASESSION *SessionTableFind(uint32_t id) {
    if (id == 0) return nullptr;
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(id);
    return it == t.records.end() ? nullptr : it->second.get();
}

SessionPtr SessionTableRemove(uint32_t id) {
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.records.find(id);
    if (it == t.records.end()) return nullptr;
    SessionPtr s = std::move(it->second);
    t.records.erase(it);
    return s;
}

size_t SessionTableSize() {
    Table &t = TheTable();
    std::lock_guard<std::mutex> g(t.lock);
    return t.records.size();
}

}  // namespace vela
