// The caller's side of an engine session: the session's output as one
// stream of 16 kHz samples, with background audio mixed in, the word and
// mark records placed at the samples where they take effect, and the
// blocks cut from it.
//
// Blocks are a function of the audio alone: a block is full (the caller's
// room; the session's first block at most kFirstBlock samples, so that it
// leaves early) unless a clause or a mark ends inside it, in which case it
// ends there, or the segment ends; a record that stands right at a block's
// end belongs to the next block, at offset 0, unless the segment ends there.
// So the same engine output gives the same blocks whatever the threads'
// timing.
#pragma once

#include <vela/tts_engine.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "reading_plan.h"

namespace vela_engine_common {

// Where the assembler gets the engine's output from: the engine session,
// which hands its events over to the assembler's calls.
class EventSource {
public:
    virtual ~EventSource() = default;
    // Hands over every event waiting; with missing > 0, first waits until
    // about that many more output samples, or an event that stands on its
    // own (a clause end, a step, the end), are there. False when the engine
    // failed.
    virtual bool TakeEvents(size_t missing) = 0;
};

class BlockAssembler {
public:
    static constexpr int kOutRate = 16000;
    static constexpr size_t kFirstBlock = 1024;  // 64 ms

    // Starts the background audio the segment's settings name; the segment
    // outlives the assembler.
    explicit BlockAssembler(const TextSegment &segment);

    // The engine's output, in order.
    void BeginClause(Step clause);
    const Step &CurrentClause() const { return clause_; }
    // A word record: value, at `sample` output samples from the clause start.
    void AddWord(uint32_t value, uint64_t sample);
    void Append(const int16_t *samples, size_t count);
    void AppendSilence(size_t count) { Append(nullptr, count); }
    void EndClause();
    void RunStep(const Step &step);  // every kind but Speak
    void Finish() { done_ = true; }

    // TTSENGINE_SessionGetData's work: takes events from source until the
    // next block is determined, then hands it out: ERR_MORETEXT with a
    // block, ERR_NONE at the end of the segment, ERR_ENGINE when the engine
    // failed, ERR_INVALIDPARAM for room for no sample.
    int32_t NextBlock(EventSource &source, void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos,
                      InsertInfo *info, int32_t *nInfo);

private:
    struct Record {
        uint32_t type;
        uint32_t value;
        uint64_t sample;  // absolute sample of the session's output
    };
    struct Background {
        int32_t item = 0;
        uint32_t length = 0;
        uint32_t pos = 0;
        int32_t volume = 0;
        bool repeat = false;
        std::vector<int16_t> chunk;  // samples read ahead from the item
        uint32_t chunkStart = 0;
    };

    void StartBackground(int32_t item, int32_t volume, bool repeat);
    int16_t NextBackgroundSample();
    size_t BlockEnd(uint64_t first, size_t limit) const;
    uint64_t End() const { return pendingBase_ + pending_.size(); }

    const TextSegment &segment_;
    bool done_ = false;
    bool handedOut_ = false;        // a block has left
    std::vector<int16_t> pending_;  // output not yet handed out
    size_t pendingRead_ = 0;
    uint64_t pendingBase_ = 0;  // absolute sample of pending_[0]
    std::deque<Record> records_;
    uint64_t clauseStart_ = 0;  // absolute output sample where the clause began
    Step clause_;               // the clause being received
    uint32_t textPos_ = 0;
    // Where each clause's audio ends and the text position reached there.
    std::deque<std::pair<uint64_t, uint32_t>> clauseEnds_;
    Background back_;
};

}  // namespace vela_engine_common
