// One engine session: a segment's reading plan carried out step by step.
// A producer thread of the session runs the plan's clauses through Flite,
// which streams each clause's audio as it is made; sessions synthesise in
// parallel, since Flite needs no lock once its voices are registered. The
// caller's thread, in NextBlock, scales the volume, resamples voices that do
// not speak at 16 kHz and gives the audio to the block assembler, which
// mixes in background audio, places the records and cuts the blocks; the
// first block leaves once Flite's first buffers fill it.
#pragma once

#include <vela/tts_engine.h>

#include <soxr.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "block_assembler.h"
#include "flite_synth.h"
#include "reading_plan.h"

namespace vela_flite {

using vela_engine_common::BlockAssembler;
using vela_engine_common::ReadingPlan;
using vela_engine_common::ReadingRules;
using vela_engine_common::Step;

class EngineSession : private ClauseSink, private vela_engine_common::EventSource {
public:
    EngineSession(TextSegment &segment, cst_voice_struct *voice);
    ~EngineSession() override;
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // Starts the producer; false when no thread can be started.
    bool Start();
    // TTSENGINE_SessionGetData's work: ERR_MORETEXT with a block or ERR_NONE
    // at the end of the segment.
    int32_t NextBlock(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info, int32_t *nInfo);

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

    // Producer side (its own thread).
    void Produce();
    void Push(Event e);
    bool ConsumerCanGoOn() const;  // with lock_ held
    void OnWords(std::vector<Word> words, int rate) override;
    bool OnAudio(const int16_t *samples, size_t count, int rate) override;

    // Consumer side (the caller of NextBlock).
    bool TakeEvents(size_t missing) override;
    void Handle(Event &e);
    void Resample(std::vector<int16_t> &in, int rate, bool flush);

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
    BlockAssembler blocks_;
    soxr_t resampler_ = nullptr;
    int resamplerRate_ = 0;
    std::vector<int16_t> resampled_;
};

}  // namespace vela_flite
