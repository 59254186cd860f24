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

// Voices of the CJK scripts misread Latin words (the Mandarin voice reads
// them as pinyin): an English voice of the same variant reads those.
std::string LatinVoiceFor(const std::string &voice) {
    constexpr const char *kOtherScripts[] = {"cmn", "yue", "ja", "ko"};
    const size_t plus = voice.find('+');
    // The variant is split off and put back on the English name: "cmn-latn-pinyin+f3" has the base
    // "cmn-latn-pinyin", which starts with "cmn-", and gives "en-us+f3".
    const std::string base = voice.substr(0, plus);
    for (const char *p : kOtherScripts)
        if (base == p || base.compare(0, strlen(p) + 1, std::string(p) + "-") == 0)
            return "en-us" + (plus == std::string::npos ? std::string() : voice.substr(plus));
    // Empty means no separate Latin voice; the constructor then leaves splitLatin off.
    return {};
}

}  // namespace

// latinVoice_ is computed from voice_ and plan_ from latinVoice_, so the class must declare them
// in that order: initialization follows the declarations, not this list.
EngineSession::EngineSession(TextSegment &segment, std::string voice)
    : voice_(std::move(voice)),
      latinVoice_(LatinVoiceFor(voice_)),
      plan_(segment, ReadingRules{!latinVoice_.empty(), true}),
      blocks_(segment) {}

EngineSession::~EngineSession() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Set before Detach: from here on Push drops what it is given and ClauseDone returns
        // false.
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
        // Words and clause starts count towards neither total, so they never wake the consumer;
        // they are handled along with the audio or end that follows.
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

// Needs lock_ held. An end or a failure lets the consumer go on with fewer samples than it wants,
// since the last samples of a clause may not fill a block.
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
    resampler_.Push(samples, count, &e.samples);
    // The resampler may give nothing yet for a short run; ClauseDone fetches what it still holds.
    if (!e.samples.empty()) Push(std::move(e));
}

bool EngineSession::NextClause(Clause *out) {
    Step step;
    while (plan_.Next(&step)) {
        // Other steps join the same queue in plan order, so a pause or mark is run after the audio
        // of the clause before it.
        if (step.kind != Step::Kind::Speak) {
            Event e;
            e.kind = Event::Kind::Step;
            e.step = std::move(step);
            Push(std::move(e));
            continue;
        }
        out->voice = step.latin && !latinVoice_.empty() ? latinVoice_ : voice_;
        const vela_engine_common::Prosody &p = step.prosody;
        // Must come before the text is copied to out and the step moves into ClauseStart: Handle
        // looks up word places in that step's charPos, which has to match the text spoken.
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
    Event tail;
    tail.kind = Event::Kind::Audio;
    // The tail has to be queued ahead of ClauseEnd, or the clause would be closed without its last
    // samples.
    resampler_.Finish(&tail.samples);
    if (!tail.samples.empty()) Push(std::move(tail));
    Event end;
    end.kind = Event::Kind::ClauseEnd;
    Push(std::move(end));
    std::lock_guard<std::mutex> g(lock_);
    if (cancel_ || failed_) return false;
    // Both limits must be reached before the session parks: a single long clause beyond
    // kAheadSamples still gets a successor, as queuedClauses_ is only 1. parked_ is set under the
    // same lock as this check, so TakeAudio either empties the queue first or sees parked_ and
    // requeues.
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

// Waits until want samples or an event that stands on its own are there,
// then handles every event waiting.
void EngineSession::TakeAudio(size_t want) {
    bool requeue = false;
    {
        std::unique_lock<std::mutex> g(lock_);
        consumerWants_ = want;
        dataReady_.wait(g, [this] { return ConsumerCanGoOn(); });
        consumerWants_ = 0;
        // taken_ was cleared at the end of the last call, so the swap leaves events_ empty, in
        // step with the counters zeroed below.
        taken_.swap(events_);
        queuedSamples_ = 0;
        queuedEnds_ = 0;
        queuedClauses_ = 0;
        if (parked_) {
            parked_ = false;
            requeue = true;
        }
    }
    // Done without lock_, which the instance side takes in Push, and before Handle, so that the
    // next clause can be made meanwhile.
    if (requeue) instance_->Requeue(this);
    for (Event &e : taken_) Handle(e);
    taken_.clear();
}

bool EngineSession::TakeEvents(size_t missing) {
    if (missing > 0) {
        TakeAudio(missing);
        return true;
    }
    {
        std::lock_guard<std::mutex> g(lock_);
        if (failed_) return false;
    }
    // With 0 wanted the wait condition holds at once, so this handles whatever is queued without
    // blocking.
    TakeAudio(0);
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
        // The size check guards the charPos lookup below. anyWord_ lets a new clause start again
        // at index 0 although lastWord_ may still be, say, 12 from the clause before.
        if (e.charIndex >= step.charPos.size() || (anyWord_ && e.charIndex <= lastWord_)) break;
        anyWord_ = true;
        lastWord_ = e.charIndex;
        // The sample place is scaled from kInRate to kOutRate; the product is taken in 64 bits so
        // that it cannot wrap in a long clause.
        blocks_.AddWord(step.charPos[e.charIndex],
                        static_cast<uint64_t>(e.sample) * Resampler::kOutRate / Resampler::kInRate);
        break;
    }
    case Event::Kind::Audio: blocks_.Append(e.samples.data(), e.samples.size()); break;
    case Event::Kind::ClauseEnd: blocks_.EndClause(); break;
    case Event::Kind::Step: blocks_.RunStep(e.step); break;
    case Event::Kind::Done: blocks_.Finish(); break;
    }
}

int32_t EngineSession::GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                               int32_t *nInfo) {
    return blocks_.NextBlock(*this, buf, len, reserve, textPos, info, nInfo);
}

}  // namespace vela_espeak
