// One engine session: a segment's reading plan carried out step by step.
// Each call for data runs at most one clause through espeak-ng, so
// sessions on other threads get their turn between clauses; the audio waits
// here, already at 16 kHz and mixed with any background audio, until the
// library takes it block by block with its insert records.
#pragma once

#include <vela/tts_engine.h>

#include <soxr.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "reading_plan.h"

namespace vela_espeak {

class EngineSession {
public:
    EngineSession(TextSegment &segment, std::string voice);
    ~EngineSession();
    EngineSession(const EngineSession &) = delete;
    EngineSession &operator=(const EngineSession &) = delete;

    // TTSENGINE_SessionGetData's work: ERR_MORETEXT with a block (possibly
    // empty) or ERR_NONE at the end of the segment.
    int32_t GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info, int32_t *nInfo);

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

    void RunStep(const Step &step);
    void Speak(const Step &step);
    void Append(const int16_t *samples, size_t count);
    void AppendSilence(size_t count);
    void StartBackground(int32_t item, int32_t volume, bool repeat);
    int16_t NextBackgroundSample();
    bool Resample(const std::vector<int16_t> &in, std::vector<int16_t> *out);

    TextSegment &segment_;
    const std::string voice_;
    const std::string latinVoice_;  // reads Latin runs; empty: voice_ reads everything
    std::vector<Step> steps_;
    size_t nextStep_ = 0;
    std::vector<int16_t> pending_;  // output not yet handed out
    size_t pendingRead_ = 0;
    uint64_t pendingBase_ = 0;  // absolute sample of pending_[0]
    std::deque<Record> records_;
    uint32_t textPos_ = 0;
    Background back_;
    soxr_t resampler_ = nullptr;
};

}  // namespace vela_espeak
