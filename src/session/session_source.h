// Where a session's blocks come from: the local segment driver
// (segment_driver.h) or the remote stream (remote_stream.h). The backend
// that opens a session puts one into its record; the session calls reach it
// through this interface only.
#pragma once

#include <cstdint>

#include <vela/tts_engine.h>

namespace vela {

struct VELASESSION;

class SessionSource {
public:
    virtual ~SessionSource() = default;

    // One step into the record's buffer pair nBufIndex, with nReserveLen
    // bytes left free at the start of the audio buffer: the next block
    // (ERR_MORETEXT with audio), a segment change (ERR_MORETEXT with length
    // 0), the end (0), or an error. The caller holds the busy flag.
    virtual int32_t NextBlock(VELASESSION &s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                              int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) = 0;
    // Text bytes synthesis has reached, as of the last step.
    virtual uint32_t ReadPosition() const = 0;
    // The text length NOTIFY_BEGIN reports.
    virtual uint32_t TextLength() const = 0;
    // Ends the source when the session stops, before the record is freed:
    // the result of the stop.
    virtual int32_t Close() = 0;
};

}  // namespace vela
