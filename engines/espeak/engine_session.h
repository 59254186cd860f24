// One engine session: a segment's reading plan carried out step by step.
// A producer thread of the session runs the plan's clauses through
// espeak-ng, one clause per turn of the process-wide espeak-ng lock, so
// sessions on other threads get their turn between clauses; it hands each
// chunk over as espeak-ng delivers it. The caller's thread, in GetData,
// resamples the chunks to 16 kHz, mixes in background audio, places the
// records and hands out blocks, so the first block (64 ms) leaves after
// espeak-ng's first chunk and resampling overlaps synthesis. Block bounds
// depend on the audio, its clauses and marks and the caller's buffer only.
#pragma once

#include <vela/tts_engine.h>

#include <soxr.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "espeak_synth.h"
#include "reading_plan.h"

namespace vela_espeak {

class EngineSession : private ClauseSink {
public:
    EngineSession(TextSegment &segment, std::string voice);
    ~EngineSession() override;
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Starts the producer; false when no thread can be started.
    bool Start();
    // TTSENGINE_SessionGetData's work: ERR_MORETEXT with a block (possibly
    // empty) or ERR_NONE at the end of the segment.
    int32_t GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info, int32_t *nInfo);

private:
    // What the producer hands over, in order.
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

    // Producer side (its own thread).
    void Produce();
    void Push(Event e);
    bool ConsumerCanGoOn() const;  // with lock_ held
    void OnWord(uint32_t charIndex, uint32_t sample) override;
    bool OnAudio(const int16_t *samples, size_t count) override;

    // Consumer side (the caller of GetData).
    bool TakeEvents(size_t want);
    size_t BlockEnd(uint64_t first, size_t limit) const;
    void Handle(Event &e);
    void RunStep(const Step &step);
    void Append(const int16_t *samples, size_t count);
    void AppendSilence(size_t count);
    bool MakeResampler();
    void Resample(const int16_t *in, size_t count, bool flush);
    void StartBackground(int32_t item, int32_t volume, bool repeat);
    int16_t NextBackgroundSample();

    TextSegment &segment_;
    const std::string voice_;
    const std::string latinVoice_;   // reads Latin runs; empty: voice_ reads everything
    ReadingPlan plan_;               // read by the producer only
    bool firstChunkPushed_ = false;  // producer only

    // Shared between the two sides.
    std::mutex lock_;
    std::condition_variable dataReady_;  // the consumer waits here
    std::condition_variable spaceFree_;  // the producer waits here
    std::deque<Event> events_;
    size_t queuedSamples_ = 0;  // native-rate samples waiting in events_
    size_t queuedEnds_ = 0;     // events waiting that are neither audio, word nor clause start
    size_t consumerWants_ = 0;  // while the consumer waits: native samples it needs
    bool cancel_ = false;
    std::thread producer_;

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
    soxr_t resampler_ = nullptr;
    std::vector<int16_t> resampled_;
};

}  // namespace vela_espeak
