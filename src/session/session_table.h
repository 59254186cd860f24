// The table of live sessions: 32-bit ids to session records. A stale or
// forged id is refused without touching memory; ids are handed out in
// increasing order, so a freed id is not reused soon. Look-ups hand out
// counted holds (SessionRef, session.h) taken under the table's lock, and
// removal is atomic: of two stops of one id exactly one gets the record.
#pragma once

#include <cstdint>
#include <memory>

#include "session/session.h"

namespace vela {

// Takes ownership and returns the new id (never 0), also stored in
// s->dwSessionID. Returns 0 and hands the record back through s when no id
// is free.
uint32_t SessionTableAdd(SessionPtr &s);
// A hold on the record with this id (carrying the magic), or an empty hold.
SessionRef SessionTableFind(uint32_t id);
// Takes the record with this id out of the table and hands it to *out:
// ERR_NONE, with bWaitStop set; ERR_INVALIDSESSION for an unknown id or a
// record without the magic; ERR_BUSY, leaving it in the table, when the
// calling thread holds it. Holds already taken stay valid; the caller waits
// for them.
int32_t SessionTableRemove(uint32_t id, std::shared_ptr<VELASESSION> *out);
// Number of live records.
size_t SessionTableSize();

}  // namespace vela
