// The table of live sessions: 32-bit ids to session records. A stale or
// forged id is refused without touching memory; ids are handed out in
// increasing order, so a freed id is not reused soon.
#pragma once

#include <cstdint>

#include "session/session.h"

namespace vela {

// Takes ownership and returns the new id (never 0), also stored in
// s->dwSessionID. Returns 0 and hands the record back through s when no id
// is free.
uint32_t SessionTableAdd(SessionPtr &s);
// The record with this id, or null.
VELASESSION *SessionTableFind(uint32_t id);
// Removes the record and hands its ownership back; null for an unknown id.
SessionPtr SessionTableRemove(uint32_t id);
// Number of live records.
size_t SessionTableSize();

}  // namespace vela
