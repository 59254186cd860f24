// Session calls: creating a session on a text, the guarded block request and
// its repeat loop, the read position, stopping, and the free step.
#include "session/session.h"

#include <new>

#include "audio/audio_format.h"
#include "log/log_message.h"
#include "log/trace_lines.h"
#include "runtime/runtime.h"
#include "runtime/workers.h"
#include "session/backend.h"
#include "session/bound_playback.h"
#include "session/session_table.h"
#include "session/settings_rules.h"
#include "text/text.h"

namespace vela {
namespace {

// Content of a call, released when the start ends (file content only).
class ContentGuard {
public:
    // The kind is kept because the release has to be told the same kind as the GetContent call
    // that filled content_.
    explicit ContentGuard(uint32_t kind) : kind_(kind) {}
    // Runs on each way out of SessionStart, also after a failed GetContent, when content_ may
    // still be null.
    ~ContentGuard() { FreeContent(kind_, &content_); }
    // A copied guard would release the same content twice.
    ContentGuard(const ContentGuard &) = delete;
    ContentGuard &operator=(const ContentGuard &) = delete;
    const char **out() { return &content_; }
    const char *get() const { return content_; }

private:
    uint32_t kind_;
    const char *content_ = nullptr;
};

// Allocates the record with its two buffer pairs, sized by the settings in
// force. Null when a size is negative or memory runs out.
SessionPtr NewSessionRecord(const VelaConfig &inForce) {
    SessionPtr s(new (std::nothrow) VELASESSION);
    if (!s) {
        LogMessage(kLogError, "SessionStart: Failed to Alloc Memory for a VELASESSION.\n");
        return nullptr;
    }
    // A starting value only: the remote backend overwrites it in OpenSession. The buffer sizes
    // below come from inForce instead.
    s->SessionConfig = GlobalConfig();
    const int32_t kib = inForce.nVoiceBufSize;
    const int32_t cap = inForce.nInsertInfoSize;
    // A negative size skips the allocation and ends in the same null as a failed one, which
    // SessionStart reports as ERR_MEMORY.
    bool ok = kib >= 0 && cap >= 0;
    if (ok) {
        // The setting counts units of 1024 bytes and 0 selects the default: 64 gives 65536 bytes
        // for each of the two buffers.
        s->dwVoiceBufSize = kib == 0 ? kDefaultVoiceBufBytes : static_cast<uint32_t>(kib) * 1024u;
        s->nInsertInfoCap = cap == 0 ? kDefaultInsertInfoCap : cap;
        // One allocation holds both buffers. The cast comes before the doubling, so that the
        // product is worked out in size_t.
        s->voiceStore.reset(new (std::nothrow) uint8_t[2u * static_cast<size_t>(s->dwVoiceBufSize)]);
        s->insertInfoStore.reset(new (std::nothrow) InsertInfo[2u * static_cast<size_t>(s->nInsertInfoCap)]);
        ok = s->voiceStore && s->insertInfoStore;
    }
    if (!ok) {
        LogMessage(kLogError, "SessionStart: Failed to Init Session Data.\n");
        return nullptr;
    }
    for (int i = 0; i < 2; ++i) {
        // Buffer 1 starts where buffer 0 ends: with 65536 bytes each, at offset 65536 of a store
        // of 131072.
        s->pVoiceBuf[i] = s->voiceStore.get() + static_cast<size_t>(i) * s->dwVoiceBufSize;
        s->pInsertInfoBuf[i] = s->insertInfoStore.get() + static_cast<size_t>(i) * s->nInsertInfoCap;
    }
    return s;
}

// Blocks until no call holds the session any more.
void WaitForCalls(VELASESSION &s) {
    // The session must be out of the table first, or new holders could keep arriving. The
    // condition is tested under the lock before sleeping, so a last call that left earlier is not
    // waited for.
    std::unique_lock<std::mutex> g(s.use.lock);
    s.use.left.wait(g, [&s] { return s.use.holders.empty(); });
}

}  // namespace

SessionRef SessionAcquire(uint32_t dwSessionID) { return SessionTableFind(dwSessionID); }

// Either pointer may be null, as when PlayToFile starts a session. nFormat has to be in range
// already; SessionStart checks it before coming here.
void FormatBitsAndRate(int32_t nFormat, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec) {
    if (pnBitsPerSample) *pnBitsPerSample = AudioFormatOf(nFormat).bits;
    if (pnSamplesPerSec) *pnSamplesPerSec = AudioFormatOf(nFormat).rate;
}

int32_t SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                     uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec) {
    // The settings are copied once, so that the check, the buffers and the backend work on the
    // same values. pConfig is still passed on, because whether it is null decides if the settings
    // are checked.
    const VelaConfig inForce = pConfig ? *pConfig : GlobalConfig();
    return SessionStart(pcszText, pdwSessionID, nFormat, pConfig, inForce, dwFlag, pnBitsPerSample, pnSamplesPerSec);
}

int32_t SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                     const VelaConfig &inForce, uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec) {
    // Tested first because the id is cleared next; any later failure then leaves the caller with
    // 0.
    if (!pdwSessionID) return ERR_INVALIDPARAM;
    *pdwSessionID = 0;
    if (!IsInitialised()) return ERR_NOTINIT;
    if (nFormat < 0 || nFormat >= FORMAT_COUNT) return ERR_INVALIDPARAM;
    Backend &backend = TheBackend();
    // Only settings the caller passed are checked, not the global ones, and only for a backend
    // that wants it; the remote one does not.
    if (backend.ChecksSettings() && pConfig && !CheckWholeConfig(inForce)) return ERR_INVALIDPARAM;
    const uint32_t mode = dwFlag & PLAYMODE_MASK;
    if (mode != PLAYMODE_PULL && mode != PLAYMODE_ASYNC && mode != PLAYMODE_SYNC) return ERR_INVALIDPARAM;
    const uint32_t kind = dwFlag & PLAYCONTENT_MASK;
    if (kind != PLAYCONTENT_TEXT && kind != PLAYCONTENT_TEXTFILE && kind != PLAYCONTENT_RESERVED)
        return ERR_INVALIDPARAM;
    if (!pcszText) return ERR_INVALIDPARAM;

    // The content goes when this function returns, so a backend that needs the text later has to
    // copy it in OpenSession, as RemoteStream::Open does.
    ContentGuard content(kind);
    const int32_t rcContent = GetContent(kind, pcszText, content.out());
    if (rcContent != ERR_NONE) {
        LogMessage(kLogError, "SessionStart: GetContent Error! Code: %d, Play Content: 0x%x, Text: %s\n", rcContent,
                   kind, pcszText);
        return rcContent;
    }

    SessionPtr s = NewSessionRecord(inForce);
    if (!s) return ERR_MEMORY;
    s->backend = &backend;
    const int32_t rcOpen = backend.OpenSession(*s, content.get(), inForce);
    if (rcOpen != ERR_NONE) return rcOpen;
    // Mode and format are set before the record enters the table, because from then on another
    // call can find it by its id.
    s->dwPlayMode = mode;
    s->nFormat = nFormat;
    const uint32_t id = SessionTableAdd(s);
    if (id == 0) {
        // The source is dropped without Close. No block has been requested yet, so a remote stream
        // has nothing open at the server.
        SessionFree(*s);
        return ERR_MEMORY;
    }
    FormatBitsAndRate(nFormat, pnBitsPerSample, pnSamplesPerSec);
    *pdwSessionID = id;
    // SessionStop takes this back under the same condition, which keeps the counter balanced.
    if (backend.CountsSessions()) SessionCounterAdd(1);
    return ERR_NONE;
}

int32_t SessionGetData(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                       InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    if (!s || s->dwMagic != kSessionMagic) return ERR_INVALIDSESSION;
    // The exchange sets the flag and reads its old value in one step, so of two overlapping calls
    // one gets ERR_BUSY. That call returns at once and must not clear the flag, which belongs to
    // the other.
    if (s->bBusy.exchange(1) != 0) return ERR_BUSY;
    int32_t rc;
    if (s->dwPlayMode != PLAYMODE_PULL) {
        rc = ERR_SESSIONMODE;
    } else if ((nBufIndex != 0 && nBufIndex != 1) || !ppVoiceData || !pdwLen) {
        rc = ERR_INVALIDPARAM;
    } else {
        rc = GetDataComm(s, nBufIndex, ppVoiceData, pdwLen, nReserveLen, ppInsertInfo, pnInsertInfo);
    }
    // Each path after the exchange has to pass here; a return before it would leave the session
    // busy for good.
    s->bBusy.store(0);
    return rc;
}

// Hides the steps that yield no audio. When a segment ends and another follows, the segment driver
// returns ERR_MORETEXT with length 0, and the next turn opens the following segment. The caller
// thus sees a block with data, the end of the text or an error.
int32_t GetDataComm(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                    InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    for (;;) {
        const int32_t rc =
            s->source->NextBlock(*s, nBufIndex, ppVoiceData, pdwLen, nReserveLen, ppInsertInfo, pnInsertInfo);
        // Stored before the result is tested, so the position also moves on for empty steps and
        // for the last one.
        s->readPosition.store(s->source->ReadPosition());
        if (rc != ERR_MORETEXT || *pdwLen != 0) return rc;
    }
}

int32_t SessionStop(uint32_t dwSessionID) {
    std::shared_ptr<VELASESSION> s;
    // Removal comes first: it keeps new calls from finding the session, and a failed removal
    // returns before anything is touched.
    const int32_t rcTake = SessionTableRemove(dwSessionID, &s);
    if (rcTake != ERR_NONE) return rcTake;
    // Only this stop has the record now, with bWaitStop set: a SessionSynth
    // loop ends at its next block; pulls return after theirs. The worker is
    // joined after the calls have left, so that an Exec still starting it
    // has stored it.
    // Players bound to an asynchronous session end their playback first.
    Backend &backend = *s->backend;
    if (backend.CountsSessions() && s->dwPlayMode == PLAYMODE_ASYNC) WaitForBoundPlayback(dwSessionID);
    WaitForCalls(*s);
    WorkJoin(s->synthWork);
    s->synthWork = 0;
    // Close waits until the calls and the worker are gone, since they use the source. Its result
    // is kept because SessionFree destroys the source, and it becomes the result of the stop.
    const int32_t rc = s->source->Close();
    SessionFree(*s);
    if (backend.CountsSessions()) SessionCounterAdd(-1);
    return rc;
}

int32_t SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes) {
    const SessionRef s = SessionAcquire(dwSessionID);
    // The session is checked before the pointer, so a bad id with a null pdwBytes gives
    // ERR_INVALIDSESSION.
    if (!s) {
        LogMessage(kLogError, "SessionGetReadBytes: Invalid Session ID.\n");
        return ERR_INVALIDSESSION;
    }
    if (!pdwBytes) return ERR_INVALIDPARAM;
    *pdwBytes = SessionReadPosition(*s);
    return ERR_NONE;
}

// The source goes before the buffers, because a segment driver may still have an engine session
// that was given them. Clearing dwMagic makes SessionGetData refuse a record that is still in
// memory.
void SessionFree(VELASESSION &s) {
    s.source.reset();
    s.voiceStore.reset();
    s.insertInfoStore.reset();
    s.dwMagic = 0;
}

}  // namespace vela
