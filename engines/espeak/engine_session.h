// One engine session: a segment's reading plan carried out step by step.
// The session is attached to one espeak-ng instance, whose thread carries
// the plan on one clause per turn and hands the clause's words and audio
// over as the worker reports them, its audio resampled to 16 kHz as it
// comes. The caller's thread, in GetData, gives them to the block
// assembler, which mixes in background audio, places the records and cuts
// the blocks.
//
// Read-ahead: a new clause is started while less than kAheadSamples of
// audio wait untaken, or while at most one whole clause does: the worker
// makes the next clause while the caller takes the last one, and an idle
// session holds about two clauses.
#pragma once

#include <vela/tts_engine.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "block_assembler.h"
#include "instance.h"
#include "reading_plan.h"
#include "resampler.h"

namespace vela_espeak {

using vela_engine_common::BlockAssembler;
using vela_engine_common::ReadingPlan;
using vela_engine_common::ReadingRules;
using vela_engine_common::Step;

class EngineSession : private TurnTaker, private vela_engine_common::EventSource {
public:
    static constexpr size_t kAheadSamples = Resampler::kOutRate / 4;

    EngineSession(TextSegment &segment, std::string voice);
    ~EngineSession() override;
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Attaches the session to an instance; false when none runs.
    bool Start();
    // TTSENGINE_SessionGetData's work: ERR_MORETEXT with a block or ERR_NONE
    // at the end of the segment; ERR_ENGINE when its instance failed.
    int32_t GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info, int32_t *nInfo);

private:
    // What the instance hands over, in order.
    struct Event {
        enum class Kind { ClauseStart, Word, Audio, ClauseEnd, Step, Done };
        Kind kind = Kind::Done;
        Step step;                     // ClauseStart (the clause), Step
        uint32_t charIndex = 0;        // Word
        uint32_t sample = 0;           // Word: native-rate sample from the clause start
        std::vector<int16_t> samples;  // Audio, at 16 kHz
    };

    // Instance side (its thread, on the session's turns).
    bool NextClause(Clause *out) override;
    bool ClauseDone() override;
    void Fail() override;
    void OnWord(uint32_t charIndex, uint32_t sample) override;
    void OnAudio(const int16_t *samples, size_t count) override;
    void Push(Event e);
    bool ConsumerCanGoOn() const;  // with lock_ held

    // Consumer side (the caller of GetData).
    bool TakeEvents(size_t missing) override;
    void TakeAudio(size_t want);
    void Handle(Event &e);

    const std::string voice_;
    const std::string latinVoice_;  // reads Latin runs; empty: voice_ reads everything
    ReadingPlan plan_;              // instance side only
    Resampler resampler_;           // instance side only
    Instance *instance_ = nullptr;

    // Shared between the two sides.
    std::mutex lock_;
    std::condition_variable dataReady_;  // the consumer waits here
    std::deque<Event> events_;
    std::deque<Event> taken_;   // consumer only: events being handled
    size_t queuedSamples_ = 0;  // 16 kHz samples waiting in events_
    size_t queuedEnds_ = 0;     // events waiting that are neither audio, word nor clause start
    size_t queuedClauses_ = 0;  // clause ends waiting
    size_t consumerWants_ = 0;  // while the consumer waits: 16 kHz samples it needs
    bool parked_ = false;       // out of the instance's queue until the consumer takes audio
    bool failed_ = false;
    bool cancel_ = false;  // the session is being stopped: audio is dropped

    // Consumer state.
    BlockAssembler blocks_;
    bool anyWord_ = false;  // of the clause being received
    uint32_t lastWord_ = 0;
};

}  // namespace vela_espeak
