// The local block source, the segment synthesis driver: it owns the text's
// segment list and walks it, takes and gives back voices as the voice
// changes, runs one engine session per segment, converts each block in place
// in the record's buffers and keeps the read position.
#pragma once

#include <cstdint>
#include <memory>

#include <vela/tts_engine.h>
#include <vela/vela.h>

#include "engine/engine_session.h"
#include "engine/voice_hold.h"
#include "session/session_source.h"

namespace vela {

class SegmentDriver final : public SessionSource {
public:
    // A driver owning the list from first (not null), reading from its
    // first segment; null when memory runs out (the list is freed then).
    static std::unique_ptr<SegmentDriver> Over(TextSegment *first);

    int32_t NextBlock(VELASESSION &s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                      InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) override;
    uint32_t ReadPosition() const override { return readBase_ + readCur_; }
    // The last segment's text offset plus its length.
    uint32_t TextLength() const override;
    // The engine session, the voice and the segments go with the driver.
    int32_t Close() override { return ERR_NONE; }

    // For white-box tests: the list, the segment being read (null once the
    // text is complete), the voice held and the engine session.
    TextSegment *first() const { return segments_.get(); }
    const TextSegment *current() const { return current_; }
    const VoiceHold &voice() const { return voice_; }
    const EngineSession &engineSession() const { return engineSession_; }
    // Puts a hand-made list in place of the one the driver was made with,
    // before its first step.
    void ReplaceSegments(TextSegment *first);

private:
    explicit SegmentDriver(TextSegment *first);
    int32_t FinishSegment(TextSegment *seg, uint32_t *pdwLen);

    struct FreeList {
        void operator()(TextSegment *first) const;
    };
    // Members go in the reverse of this order: the engine session first,
    // then the voice it reads with, then the segments it was given.
    std::unique_ptr<TextSegment, FreeList> segments_;
    TextSegment *current_ = nullptr;  // being synthesised; null when complete
    uint32_t readBase_ = 0;           // text bytes of buffers passed completely
    uint32_t readCur_ = 0;            // position inside the current text buffer
    uint32_t lastTextPos_ = 0;        // engine's last text position in the segment
    VoiceHold voice_;                 // the current segment's voice; empty: none held
    EngineSession engineSession_;     // on the current segment
};

}  // namespace vela
