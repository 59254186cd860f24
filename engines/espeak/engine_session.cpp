// A clause is resampled on its own (see resampler.h), which keeps word places exact at
// a cost of nothing audible: every clause ends in espeak-ng's own pause.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instance_pool.h"
#include "levels.h"
#include "text_guard.h"

namespace vela_espeak {
namespace {

// The last character of UTF-8 text that is not a space (0 for none).
char32_t LastCharacter(const std::string &text) {
    size_t end = text.find_last_not_of(' ');
    if (end == std::string::npos) return 0;
    size_t begin = end;
    while (begin > 0 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
    const unsigned char lead = static_cast<unsigned char>(text[begin]);
    if (lead < 0x80) return lead;
    char32_t c = lead & (lead >= 0xF0 ? 0x07 : lead >= 0xE0 ? 0x0F : 0x1F);
    for (size_t i = begin + 1; i <= end; ++i) c = (c << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return c;
}

bool IsPunctuation(char32_t c) {
    if (c < 0x80) return c > ' ' && c < 0x7F && !(c >= '0' && c <= '9') && !((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF1B || c == 0x2026 || c == 0xFF0C || c == 0x3001 ||
           c == 0xFF1A;
}

// espeak-ng never speaks the mark that ends what it is given: when
// punctuation is spoken, a full stop after it, itself silent, lets the
// clause's last mark be spoken too.
void SpeakFinalMark(Step *step) {
    if (step->charPos.empty() || !IsPunctuation(LastCharacter(step->text))) return;
    const uint32_t pos = step->charPos.back();
    step->text += " .";
    step->charPos.push_back(pos);
    step->charPos.push_back(pos);
}

// Voices of the CJK scripts misread Latin words (the Mandarin voice reads
// them as pinyin): an English voice of the same variant reads those.
std::string LatinVoiceFor(const std::string &voice) {
    constexpr const char *kOtherScripts[] = {"cmn", "yue", "ja", "ko"};
    const size_t plus = voice.find('+');
    const std::string base = voice.substr(0, plus);
    for (const char *p : kOtherScripts)
        if (base == p || base.compare(0, strlen(p) + 1, std::string(p) + "-") == 0)
            return "en-us" + (plus == std::string::npos ? std::string() : voice.substr(plus));
    return {};
}

}  // namespace

EngineSession::EngineSession(TextSegment &segment, std::string voice)
    : voice_(std::move(voice)),
      latinVoice_(LatinVoiceFor(voice_)),
      plan_(segment, !latinVoice_.empty()),
      blocks_(segment) {}

EngineSession::~EngineSession() {
    {
        std::lock_guard<std::mutex> g(lock_);
        cancel_ = true;
    }
    if (instance_) instance_->Detach(this);
}

bool EngineSession::Start() {
    instance_ = Pool().Attach(this);
    return instance_ != nullptr;
}

// ---- instance side ----------------------------------------------------------

// Wakes the consumer only when what it waits for is there: a block's worth
// of audio, or an event that ends a clause or stands on its own.
void EngineSession::Push(Event e) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (cancel_) return;
        if (e.kind == Event::Kind::Audio)
            queuedSamples_ += e.samples.size();
        else if (e.kind != Event::Kind::Word && e.kind != Event::Kind::ClauseStart)
            ++queuedEnds_;
        if (e.kind == Event::Kind::ClauseEnd) ++queuedClauses_;
        events_.push_back(std::move(e));
        wake = consumerWants_ > 0 && ConsumerCanGoOn();
    }
    if (wake) dataReady_.notify_one();
}

bool EngineSession::ConsumerCanGoOn() const { return failed_ || queuedEnds_ > 0 || queuedSamples_ >= consumerWants_; }

void EngineSession::OnWord(uint32_t charIndex, uint32_t sample) {
    Event e;
    e.kind = Event::Kind::Word;
    e.charIndex = charIndex;
    e.sample = sample;
    Push(std::move(e));
}

void EngineSession::OnAudio(const int16_t *samples, size_t count) {
    Event e;
    e.kind = Event::Kind::Audio;
    e.samples.assign(samples, samples + count);
    Push(std::move(e));
}

bool EngineSession::NextClause(Clause *out) {
    Step step;
    while (plan_.Next(&step)) {
        if (step.kind != Step::Kind::Speak) {
            Event e;
            e.kind = Event::Kind::Step;
            e.step = std::move(step);
            Push(std::move(e));
            continue;
        }
        out->voice = step.latin && !latinVoice_.empty() ? latinVoice_ : voice_;
        const vela_engine_common::Prosody &p = step.prosody;
        if (p.punc == 1) SpeakFinalMark(&step);
        const size_t replaced = GuardClause(out->voice, &step.text, &step.charPos);
        if (replaced != 0)
            ADLIB_Log(1, ("espeak: " + std::to_string(replaced) + " characters that voice " + out->voice +
                          " cannot read safely were read as spaces\n")
                             .c_str());
        out->request.rateWpm = kRateWpm[Level(p.speed)];
        out->request.pitch = kPitchBase[Level(p.pitch)];
        out->request.volume = kVolumePercent[Level(p.volume)];
        out->request.punctuation = p.punc == 1 ? 1 : 0;
        out->text = step.text;
        Event start;
        start.kind = Event::Kind::ClauseStart;
        start.step = std::move(step);
        Push(std::move(start));
        return true;
    }
    Event done;
    done.kind = Event::Kind::Done;
    Push(std::move(done));
    return false;
}

bool EngineSession::ClauseDone() {
    Event end;
    end.kind = Event::Kind::ClauseEnd;
    Push(std::move(end));
    std::lock_guard<std::mutex> g(lock_);
    if (cancel_ || failed_) return false;
    if (queuedSamples_ < kAheadSamples || queuedClauses_ < 2) return true;
    parked_ = true;
    return false;
}

void EngineSession::Fail() {
    {
        std::lock_guard<std::mutex> g(lock_);
        failed_ = true;
    }
    dataReady_.notify_one();
}

// ---- consumer -------------------------------------------------------------

// Waits until want native samples or an event that stands on its own are
// there, then handles every event waiting.
void EngineSession::TakeNative(size_t want) {
    bool requeue = false;
    {
        std::unique_lock<std::mutex> g(lock_);
        consumerWants_ = want;
        dataReady_.wait(g, [this] { return ConsumerCanGoOn(); });
        consumerWants_ = 0;
        taken_.swap(events_);
        queuedSamples_ = 0;
        queuedEnds_ = 0;
        queuedClauses_ = 0;
        if (parked_) {
            parked_ = false;
            requeue = true;
        }
    }
    if (requeue) instance_->Requeue(this);
    for (Event &e : taken_) Handle(e);
    taken_.clear();
}

bool EngineSession::TakeEvents(size_t missing) {
    if (missing > 0) {
        TakeNative(static_cast<size_t>(static_cast<uint64_t>(missing) * Resampler::kInRate / Resampler::kOutRate) +
                   1);
        return true;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        if (failed_) return false;
    }
    TakeNative(0);
    return true;
}

void EngineSession::Handle(Event &e) {
    switch (e.kind) {
    case Event::Kind::ClauseStart:
        blocks_.BeginClause(std::move(e.step));
        anyWord_ = false;
        break;
    case Event::Kind::Word: {
        // Out-of-order events repeat a word already reported.
        const Step &step = blocks_.CurrentClause();
        if (e.charIndex >= step.charPos.size() || (anyWord_ && e.charIndex <= lastWord_)) break;
        anyWord_ = true;
        lastWord_ = e.charIndex;
        blocks_.AddWord(step.charPos[e.charIndex],
                        static_cast<uint64_t>(e.sample) * Resampler::kOutRate / Resampler::kInRate);
        break;
    }
    case Event::Kind::Audio:
        resampled_.clear();
        resampler_.Push(e.samples.data(), e.samples.size(), &resampled_);
        blocks_.Append(resampled_.data(), resampled_.size());
        break;
    case Event::Kind::ClauseEnd:
        resampled_.clear();
        resampler_.Finish(&resampled_);
        blocks_.Append(resampled_.data(), resampled_.size());
        blocks_.EndClause();
        break;
    case Event::Kind::Step: blocks_.RunStep(e.step); break;
    case Event::Kind::Done: blocks_.Finish(); break;
    }
}

int32_t EngineSession::GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                               int32_t *nInfo) {
    return blocks_.NextBlock(*this, buf, len, reserve, textPos, info, nInfo);
}

}  // namespace vela_espeak
