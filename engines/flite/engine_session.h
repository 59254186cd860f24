// One engine session: a segment's reading plan carried out step by step.
// A producer thread of the session runs the plan's clauses through Flite,
// which streams each clause's audio as it is made; sessions synthesise in
// parallel, since Flite needs no lock once its voices are registered. The
// caller's thread, in GetData, scales the volume, resamples voices that do
// not speak at 16 kHz, mixes in background audio, places the records and
// hands out blocks, so the first block leaves with Flite's first buffer.
#pragma once

#include <vela/tts_engine.h>

#include <soxr.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "../espeak/reading_plan.h"
#include "flite_synth.h"

namespace vela_flite {

using vela_espeak::ReadingPlan;
using vela_espeak::Step;

class EngineSession : private ClauseSink {
public:
    EngineSession(TextSegment &segment, cst_voice_struct *voice);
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
        enum class Kind { ClauseStart, Words, Audio, ClauseEnd, Step, Done };
        Kind kind = Kind::Done;
        Step step;                         // ClauseStart (the clause), Step
        std::vector<uint32_t> wordOrigin;  // Words: offset of each word from the text base
        std::vector<uint64_t> wordSample;  // Words: its start, native samples from the clause start
        std::vector<int16_t> samples;      // Audio, at `rate`
        int rate = 16000;                  // Words, Audio: the voice's rate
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
    void OnWords(std::vector<Word> words, int rate) override;
    bool OnAudio(const int16_t *samples, size_t count, int rate) override;

    // Consumer side (the caller of GetData).
    bool TakeEvents(size_t want);
    void Handle(Event &e);
    void RunStep(const Step &step);
    void Append(const int16_t *samples, size_t count);
    void AppendSilence(size_t count) { Append(nullptr, count); }
    void Resample(std::vector<int16_t> &in, int rate, bool flush);
    void StartBackground(int32_t item, int32_t volume, bool repeat);
    int16_t NextBackgroundSample();

    TextSegment &segment_;
    cst_voice_struct *const voice_;
    ReadingPlan plan_;                 // read by the producer only
    std::vector<uint32_t> clauseMap_;  // producer: per byte of the clause Flite reads, its text offset

    // Shared between the two sides.
    std::mutex lock_;
    std::condition_variable dataReady_;  // the consumer waits here
    std::condition_variable spaceFree_;  // the producer waits here
    std::deque<Event> events_;
    size_t queuedSamples_ = 0;  // 16 kHz samples waiting in events_ (native counts scaled)
    size_t queuedEnds_ = 0;     // events waiting that are neither audio, words nor clause start
    size_t consumerWants_ = 0;  // while the consumer waits: samples it needs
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
    uint32_t textPos_ = 0;
    // Where each clause's audio ends and the text position reached there.
    std::deque<std::pair<uint64_t, uint32_t>> clauseEnds_;
    Background back_;
    soxr_t resampler_ = nullptr;
    int resamplerRate_ = 0;
    std::vector<int16_t> resampled_;
};

}  // namespace vela_flite
