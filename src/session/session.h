// The synthesis session record and the session entry points shared by the
// consumers of a session: the pull calls, callback synthesis, file output and
// the players. Sessions are reached through 32-bit ids (session_table.h),
// never through raw addresses.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <vela/tts_engine.h>
#include <vela/vela.h>

#include "remote/remote.h"

namespace vela {

// "VELA" in memory order.
constexpr uint32_t kSessionMagic = 0x414C4556u;

// Default sizes when the settings record gives 0.
constexpr uint32_t kDefaultVoiceBufBytes = 128u * 1024u;
constexpr int32_t kDefaultInsertInfoCap = 100;
constexpr uint32_t kEngineSampleRate = 16000;

struct VELASESSION {
    uint32_t dwMagic = kSessionMagic;         // 0 right before the record is freed
    TextSegment *pFirstSegment = nullptr;     // owned list
    TextSegment *pCurSegment = nullptr;       // being synthesised; null when complete
    TextSegment *pLastSegment = nullptr;      // finished last
    uint32_t dwReadBase = 0;                  // text bytes of buffers passed completely
    uint32_t dwReadCur = 0;                   // position inside the current text buffer
    int32_t nEngineIndex = -1;                // engine of the held voice; -1: none held
    uintptr_t hEngineSession = 0;             // open engine session; 0: none
    uint8_t *pVoiceBuf[2] = {};               // both inside voiceStore
    InsertInfo *pInsertInfoBuf[2] = {};       // both inside insertInfoStore
    uint32_t dwVoiceBufSize = 0;              // bytes per audio buffer
    int32_t nInsertInfoCap = 0;               // records per insert-info array
    uint32_t dwLastTextPos = 0;               // engine's last text position in the segment
    VelaDataProc lpfnDataCallback = nullptr;  // Vela_SessionExec
    uintptr_t dwUserData = 0;
    std::thread hSynthThread;           // asynchronous Vela_SessionExec worker
    std::atomic<int32_t> bWaitStop{0};  // stop asked for an asynchronous session
    int32_t nFormat = 0;                // FORMAT_*
    uint32_t dwPlayMode = 0;            // PLAYMODE_*
    std::atomic<int32_t> bBusy{0};      // a driver loop runs
    RemoteSession remote;               // the remote client's state
    VelaConfig SessionConfig{};
    char *pszTextCopy = nullptr;  // remote: own copy of the text, in textCopyStore

    // Not part of the shared record layout.
    uint32_t dwSessionID = 0;                       // own id in the session table
    bool bRemoteSession = false;                    // created in remote mode
    std::unique_ptr<uint8_t[]> voiceStore;          // 2 x dwVoiceBufSize bytes
    std::unique_ptr<InsertInfo[]> insertInfoStore;  // 2 x nInsertInfoCap records
    std::unique_ptr<char[]> textCopyStore;
};

using SessionPtr = std::unique_ptr<VELASESSION>;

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

// The live session with this id, or null (0, unknown, stopped).
VELASESSION *FindSession(uint32_t dwSessionID);

// Guarded block request behind Vela_SessionGetData: 14 (not a live
// session), 8 (busy), 46 (not a pull session), 27 (arguments), then
// GetDataComm with the busy flag set.
int32_t SessionGetData(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                       InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);

// Repeats the driver step while it reports more text without audio; returns
// the first other result or the first block with audio. The caller holds
// the busy flag.
int32_t GetDataComm(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                    InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);

// One driver step (driver.cpp): the next block, a segment change (16 with
// length 0), the end (0), or an error.
int32_t GetData(VELASESSION *s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                InsertInfo **ppInsertInfo, int32_t *pnInsertInfo);

// Ends a session: waits for its threads (asynchronous sessions), frees it,
// lowers the session counter (local sessions). 14 for a dead id.
int32_t SessionStop(uint32_t dwSessionID);

// Text bytes synthesis has reached.
int32_t SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes);

// The free step: stops an open engine session (its result is returned),
// releases the held voice, frees segments, buffers and the text copy, clears
// the magic and the table entry, frees the record.
int32_t SessionFree(SessionPtr s);

}  // namespace vela
