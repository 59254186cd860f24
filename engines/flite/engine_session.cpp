// A voice at another rate is resampled clause by clause (the resampler is
// flushed and cleared at each clause's end), which keeps word places exact.
// The producer runs at most kAheadSamples of audio ahead of the consumer.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clause_text.h"
#include "levels.h"

namespace vela_flite {
namespace {

constexpr int kOutRate = BlockAssembler::kOutRate;
constexpr size_t kAheadSamples = kOutRate * 30;

size_t OutSamples(size_t native, int rate) {
    return rate == kOutRate ? native : static_cast<size_t>(static_cast<uint64_t>(native) * kOutRate / rate);
}

}  // namespace

EngineSession::EngineSession(TextSegment &segment, cst_voice_struct *voice)
    : voice_(voice), plan_(segment, ReadingRules{}), blocks_(segment) {}

EngineSession::~EngineSession() {
    {
        std::lock_guard<std::mutex> g(lock_);
        cancel_ = true;
    }
    spaceFree_.notify_all();
    if (producer_.joinable()) producer_.join();
    if (resampler_) soxr_delete(resampler_);
}

bool EngineSession::Start() {
    try {
        producer_ = std::thread(&EngineSession::Produce, this);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

// ---- producer -------------------------------------------------------------

// Wakes the consumer only when what it waits for is there: a block's worth
// of audio, or an event that ends a clause or stands on its own.
void EngineSession::Push(Event e) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (e.kind == Event::Kind::Audio)
            queuedSamples_ += OutSamples(e.samples.size(), e.rate);
        else if (e.kind != Event::Kind::Words && e.kind != Event::Kind::ClauseStart)
            ++queuedEnds_;
        events_.push_back(std::move(e));
        wake = consumerWants_ > 0 && ConsumerCanGoOn();
    }
    if (wake) dataReady_.notify_one();
}

bool EngineSession::ConsumerCanGoOn() const { return queuedEnds_ > 0 || queuedSamples_ >= consumerWants_; }

void EngineSession::OnWords(std::vector<Word> words, int rate) {
    Event e;
    e.kind = Event::Kind::Words;
    e.rate = rate > 0 ? rate : kOutRate;
    for (const Word &w : words) {
        if (w.byte >= clauseMap_.size()) continue;
        e.wordOrigin.push_back(clauseMap_[w.byte]);
        e.wordSample.push_back(w.sample);
    }
    Push(std::move(e));
}

bool EngineSession::OnAudio(const int16_t *samples, size_t count, int rate) {
    {
        // Flite waits here, in its own callback, while the consumer is far behind.
        std::unique_lock<std::mutex> g(lock_);
        spaceFree_.wait(g, [this] { return cancel_ || queuedSamples_ < kAheadSamples; });
        if (cancel_) return false;
    }
    Event e;
    e.kind = Event::Kind::Audio;
    e.rate = rate > 0 ? rate : kOutRate;
    e.samples.assign(samples, samples + count);
    Push(std::move(e));
    return true;
}

void EngineSession::Produce() {
    Step step;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (cancel_) return;
        }
        if (!plan_.Next(&step)) break;
        if (step.kind != Step::Kind::Speak) {
            Event e;
            e.kind = Event::Kind::Step;
            e.step = std::move(step);
            Push(std::move(e));
            continue;
        }
        ClauseText clause = MakeClauseText(step.text, step.charPos, step.prosody.punc == 1, step.prosody.eng == 2);
        clauseMap_ = std::move(clause.origin);
        const int pitch = step.prosody.pitch, speed = step.prosody.speed;
        Event start;
        start.kind = Event::Kind::ClauseStart;
        start.step = std::move(step);
        Push(std::move(start));
        const bool blank = clause.text.find_first_not_of(' ') == std::string::npos;
        if (!blank && !SynthesizeClause(voice_, pitch, speed, clause.text, this))
            ADLIB_Log(3, ("flite: nothing synthesised for {" + clause.text + "}\n").c_str());
        Event end;
        end.kind = Event::Kind::ClauseEnd;
        Push(std::move(end));
    }
    Event done;
    done.kind = Event::Kind::Done;
    Push(std::move(done));
}

// ---- consumer -------------------------------------------------------------

// Handles every event waiting; with missing > 0, first waits until that many
// samples or the end of a clause (or another event that stands on its own)
// are there. The wait asks for no more than the producer runs ahead, which
// it always reaches.
bool EngineSession::TakeEvents(size_t missing) {
    std::deque<Event> taken;
    {
        std::unique_lock<std::mutex> g(lock_);
        if (missing > 0) {
            consumerWants_ = std::min(missing, kAheadSamples);
            dataReady_.wait(g, [this] { return ConsumerCanGoOn(); });
            consumerWants_ = 0;
        }
        taken.swap(events_);
        queuedSamples_ = 0;
        queuedEnds_ = 0;
    }
    if (taken.empty()) return true;
    spaceFree_.notify_all();
    for (Event &e : taken) Handle(e);
    return true;
}

void EngineSession::Handle(Event &e) {
    switch (e.kind) {
    case Event::Kind::ClauseStart: blocks_.BeginClause(std::move(e.step)); break;
    case Event::Kind::Words:
        for (size_t i = 0; i < e.wordOrigin.size(); ++i)
            blocks_.AddWord(e.wordOrigin[i], OutSamples(e.wordSample[i], e.rate));
        break;
    case Event::Kind::Audio: {
        const int volume = kVolumePercent[Level(blocks_.CurrentClause().prosody.volume)];
        if (volume != 100)
            for (int16_t &s : e.samples) s = static_cast<int16_t>(std::clamp(s * volume / 100, -32768, 32767));
        Resample(e.samples, e.rate, false);
        break;
    }
    case Event::Kind::ClauseEnd: {
        std::vector<int16_t> none;
        if (resampler_) Resample(none, resamplerRate_, true);
        blocks_.EndClause();
        break;
    }
    case Event::Kind::Step: blocks_.RunStep(e.step); break;
    case Event::Kind::Done: blocks_.Finish(); break;
    }
}

void EngineSession::Resample(std::vector<int16_t> &in, int rate, bool flush) {
    if (rate == kOutRate) {
        blocks_.Append(in.data(), in.size());
        return;
    }
    if (resampler_ && resamplerRate_ != rate) {
        soxr_delete(resampler_);
        resampler_ = nullptr;
    }
    if (!resampler_) {
        if (flush) return;  // nothing was fed at this rate
        soxr_error_t err = nullptr;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(SOXR_MQ, 0);
        resampler_ = soxr_create(rate, kOutRate, 1, &err, &io, &q, nullptr);
        if (err) {
            if (resampler_) soxr_delete(resampler_);
            resampler_ = nullptr;
            return;
        }
        resamplerRate_ = rate;
    }
    resampled_.resize(static_cast<size_t>(std::ceil(in.size() * static_cast<double>(kOutRate) / rate)) + 256);
    size_t done = 0;
    // A null input flushes what the filter still holds.
    if (soxr_process(resampler_, flush ? nullptr : in.data(), in.size(), nullptr, resampled_.data(), resampled_.size(),
                     &done))
        return;
    blocks_.Append(resampled_.data(), done);
    if (flush) soxr_clear(resampler_);
}

int32_t EngineSession::NextBlock(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                                 int32_t *nInfo) {
    return blocks_.NextBlock(*this, buf, len, reserve, textPos, info, nInfo);
}

}  // namespace vela_flite
