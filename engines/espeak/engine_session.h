// One engine session: a segment's reading plan carried out step by step.
// The session is attached to one espeak-ng instance, whose thread carries
// the plan on one clause per turn and hands the clause's words and audio
// over as the worker reports them. The caller's thread, in GetData,
// resamples them to 16 kHz, mixes in background audio, places the records
// and hands out blocks.
//
// Blocks are a function of the audio alone: a block is full (the caller's
// room; the session's first block at most kFirstBlock samples, so that it
// leaves early) unless a clause or a mark ends inside it, in which case it
// ends there, or the segment ends; a record that stands right at a block's
// end belongs to the next block unless the segment ends there. So the same
// engine output gives the same blocks whatever the threads' timing.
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

#include "instance.h"
#include "reading_plan.h"
#include "resampler.h"

namespace vela_espeak {

class EngineSession : private TurnTaker {
public:
    static constexpr size_t kAheadSamples = Resampler::kInRate / 4;
    static constexpr size_t kFirstBlock = 1024;  // 64 ms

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
        std::vector<int16_t> samples;  // Audio, at the native rate
    };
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

    // Instance side (its thread, on the session's turns).
    bool NextClause(Clause *out) override;
    bool ClauseDone() override;
    void Fail() override;
    void OnWord(uint32_t charIndex, uint32_t sample) override;
    void OnAudio(const int16_t *samples, size_t count) override;
    void Push(Event e);
    bool ConsumerCanGoOn() const;  // with lock_ held

    // Consumer side (the caller of GetData).
    void TakeEvents(size_t want);
    void Handle(Event &e);
    void RunStep(const Step &step);
    void Append(const int16_t *samples, size_t count);
    void AppendSilence(size_t count);
    void StartBackground(int32_t item, int32_t volume, bool repeat);
    int16_t NextBackgroundSample();
    size_t BlockEnd(uint64_t first, size_t limit) const;

    TextSegment &segment_;
    const std::string voice_;
    const std::string latinVoice_;  // reads Latin runs; empty: voice_ reads everything
    ReadingPlan plan_;              // instance side only
    Instance *instance_ = nullptr;

    // Shared between the two sides.
    std::mutex lock_;
    std::condition_variable dataReady_;  // the consumer waits here
    std::deque<Event> events_;
    std::deque<Event> taken_;   // consumer only: events being handled
    size_t queuedSamples_ = 0;  // native-rate samples waiting in events_
    size_t queuedEnds_ = 0;     // events waiting that are neither audio, word nor clause start
    size_t queuedClauses_ = 0;  // clause ends waiting
    size_t consumerWants_ = 0;  // while the consumer waits: native samples it needs
    bool parked_ = false;       // out of the instance's queue until the consumer takes audio
    bool failed_ = false;
    bool cancel_ = false;  // the session is being stopped: audio is dropped

    // Consumer state.
    bool done_ = false;
    bool handedOut_ = false;        // a block has left
    std::vector<int16_t> pending_;  // output not yet handed out
    size_t pendingRead_ = 0;
    uint64_t pendingBase_ = 0;  // absolute sample of pending_[0]
    std::deque<Record> records_;
    uint64_t clauseStart_ = 0;  // absolute output sample where the clause began
    Step clause_;               // the clause being received
    bool anyWord_ = false;
    uint32_t lastWord_ = 0;
    uint32_t textPos_ = 0;
    // Where each clause's audio ends and the text position reached there.
    std::deque<std::pair<uint64_t, uint32_t>> clauseEnds_;
    Background back_;
    Resampler resampler_;
    std::vector<int16_t> resampled_;
};

}  // namespace vela_espeak
