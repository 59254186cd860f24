// The synthesis session record and the session entry points shared by the
// consumers of a session: the pull calls, callback synthesis, file output and
// the players. Sessions are reached through 32-bit ids (session_table.h),
// never through raw addresses.
//
// Lifetime. A call on a session works on a counted hold (SessionRef) taken
// from the table under the table's lock; the record stays alive until the
// last hold is released. SessionStop takes the id out of the table at once
// (every later look-up, and every other stop of the same id, gets
// ERR_INVALIDSESSION), asks a running SessionSynth loop to end between
// blocks, waits until every call holding the session has returned and its
// worker thread has ended, and only then frees it: a stop racing a call
// waits for that call (at most one block of synthesis) instead of refusing.
// The one exception is a stop from inside a call on the same session (a
// callback stopping its own session, which would wait for itself): it is
// refused with ERR_BUSY and the session stays open.
//
// For a consumer of its own (a player, the file writer): start a pull
// session, take a hold with SessionAcquire, draw blocks with
// SessionGetData on it, release the hold, then SessionStop the id. A loop
// that keeps its hold across blocks checks bWaitStop between blocks, so
// that a stop from another thread does not wait for the rest of the text.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <vela/tts_engine.h>
#include <vela/vela.h>

#include "session/session_source.h"

namespace vela {

class Backend;

// "VELA" in memory order.
constexpr uint32_t kSessionMagic = 0x414C4556u;

// Default sizes when the settings record gives 0.
constexpr uint32_t kDefaultVoiceBufBytes = 128u * 1024u;
constexpr int32_t kDefaultInsertInfoCap = 100;
constexpr uint32_t kEngineSampleRate = 16000;

// Calls in progress on one session, for the stop that waits for them.
struct SessionUse {
    std::mutex lock;
    std::condition_variable left;          // signalled when no hold is left
    std::vector<std::thread::id> holders;  // one entry per hold not yet released
};

struct VELASESSION {
    uint32_t dwMagic = kSessionMagic;         // 0 right before the record is freed
    uint8_t *pVoiceBuf[2] = {};               // both inside voiceStore
    InsertInfo *pInsertInfoBuf[2] = {};       // both inside insertInfoStore
    uint32_t dwVoiceBufSize = 0;              // bytes per audio buffer
    int32_t nInsertInfoCap = 0;               // records per insert-info array
    VelaDataProc lpfnDataCallback = nullptr;  // Vela_SessionExec
    uintptr_t dwUserData = 0;
    uint64_t synthWork = 0;             // work of the asynchronous Vela_SessionExec worker; joined by the stop
    std::atomic<int32_t> bWaitStop{0};  // a stop is waiting: SessionSynth ends between blocks,
                                        // a remote stream's waits for the server end
    int32_t nFormat = 0;                // FORMAT_*
    uint32_t dwPlayMode = 0;            // PLAYMODE_*
    std::atomic<int32_t> bBusy{0};      // a driver loop runs
    // A local session's copy of the global settings (its segments carry
    // the settings they are read with); a remote session's, the caller's
    // settings in force, which its stream sends to the server.
    VelaConfig SessionConfig{};

    // Not part of the shared record layout.
    uint32_t dwSessionID = 0;    // own id in the session table
    Backend *backend = nullptr;  // the backend that opened it; set before the table has it
    // Where the blocks come from, put in by the backend's OpenSession: the
    // local segment driver or the remote stream. Set while the table has
    // the record; goes at SessionFree.
    std::unique_ptr<SessionSource> source;
    std::unique_ptr<uint8_t[]> voiceStore;          // 2 x dwVoiceBufSize bytes
    std::unique_ptr<InsertInfo[]> insertInfoStore;  // 2 x nInsertInfoCap records
    SessionUse use;
    // The source's read position as of the last step, for position
    // queries from other threads while a consumer drives the session.
    std::atomic<uint32_t> readPosition{0};
};

using SessionPtr = std::unique_ptr<VELASESSION>;

// A counted hold on a live session, taken by SessionAcquire (or from a
// shared record by a worker thread). While any hold exists the record is
// not freed; SessionStop waits until every hold is released. A hold
// belongs to the thread that took it (it may be moved, not handed to
// another thread): that is how a stop from inside a call on the same
// session is recognised and refused.
class SessionRef {
public:
    SessionRef() = default;
    // Takes a hold for the calling thread on a record that is known to be
    // alive (the table's entry, or a worker's shared record).
    explicit SessionRef(std::shared_ptr<VELASESSION> s);
    SessionRef(SessionRef &&other) noexcept : s_(std::move(other.s_)), holder_(other.holder_) {}
    SessionRef &operator=(SessionRef &&other) noexcept;
    SessionRef(const SessionRef &) = delete;
    SessionRef &operator=(const SessionRef &) = delete;
    ~SessionRef() { Release(); }

    VELASESSION *get() const { return s_.get(); }
    VELASESSION *operator->() const { return s_.get(); }
    VELASESSION &operator*() const { return *s_; }
    explicit operator bool() const { return s_ != nullptr; }
    // The record itself, for a worker thread that takes its own hold.
    const std::shared_ptr<VELASESSION> &shared() const { return s_; }
    // Gives the hold up early.
    void Release();

private:
    std::shared_ptr<VELASESSION> s_;
    std::thread::id holder_;  // the thread that took the hold
};

// Creates a session (steps of Vela_SessionStart). pnBitsPerSample and
// pnSamplesPerSec may be null.
int32_t SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                     uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);
// The same on settings read once by the caller: pConfig is the caller's
// record (null: the global record), inForce the copy of it the whole call
// uses, so that the caller's text check and the start agree on the code
// page.
int32_t SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                     const VelaConfig &inForce, uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);

// A hold on the live session with this id, or an empty hold (0, unknown,
// stopped or being stopped).
SessionRef SessionAcquire(uint32_t dwSessionID);

// Guarded block request behind Vela_SessionGetData, on a session the
// caller holds: 14 (null or not live), 8 (busy), 46 (not a pull session),
// 27 (arguments), then GetDataComm with the busy flag set.
int32_t SessionGetData(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                       InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);

// Repeats the source's step while it reports more text without audio;
// returns the first other result or the first block with audio. The caller
// holds the busy flag.
int32_t GetDataComm(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                    InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);

// Ends a session (see Lifetime above): 14 for a dead id or one another stop
// already took, 8 when the calling thread holds the session itself, else
// the result of the source's Close (0 for a local session, for a remote one
// the result of closing the server side). Waits for the calls that hold the
// session and for its worker thread, frees it and lowers the session
// counter (local sessions).
int32_t SessionStop(uint32_t dwSessionID);

// Text bytes synthesis has reached.
int32_t SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes);
// The same on a held session (from any thread).
inline uint32_t SessionReadPosition(const VELASESSION &s) { return s.readPosition.load(); }

// The text length NOTIFY_BEGIN reports, the source's: the last segment's
// text offset plus its length; 0 for a remote session, which has no
// segments.
inline uint32_t SessionTextLength(const VELASESSION &s) { return s.source->TextLength(); }

// Bits per sample and samples per second of an audio format (0..10); either
// pointer may be null.
void FormatBitsAndRate(int32_t nFormat, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec);

// The free step, on a record no call holds any more: the source goes (a
// segment driver stops an open engine session, then gives the held voice
// back and frees the segments), then the buffers, and the magic is cleared.
// The memory of the record goes with its last owner.
void SessionFree(VELASESSION &s);

}  // namespace vela
