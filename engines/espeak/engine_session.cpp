// The session's output is one stream of 16 kHz samples; every record keeps
// the absolute sample where it takes effect, so a record lands in the block
// that holds that sample, at its byte offset within the block. A clause is
// resampled on its own (see resampler.h), which keeps word places exact at
// a cost of nothing audible: every clause ends in espeak-ng's own pause.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instance_pool.h"
#include "prosody.h"
#include "text_guard.h"

namespace vela_espeak {
namespace {

constexpr uint32_t kBackChunk = 4096;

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
    : segment_(segment),
      voice_(std::move(voice)),
      latinVoice_(LatinVoiceFor(voice_)),
      plan_(segment, !latinVoice_.empty()) {
    const VelaConfig &c = segment.CurConfig;
    if (c.nBackAudio >= 1 && c.nBackAudio <= 10000) {
        int32_t item = 0;
        if (ADLIB_FindAudioItemByNumber(c.nBackAudio, &item) == ADLIB_OK)
            StartBackground(item, std::clamp<int32_t>(c.nBackAudioVolume, 0, 100), c.nBackAudioFlag == 1);
    }
}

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
        const Prosody &p = step.prosody;
        if (p.punc == 1) SpeakFinalMark(&step);
        const size_t replaced = GuardClause(out->voice, &step.text, &step.charPos);
        if (replaced != 0)
            ADLIB_Log(1, ("espeak: " + std::to_string(replaced) + " characters that voice " + out->voice +
                          " cannot read safely were read as spaces\n")
                             .c_str());
        out->request.rateWpm = kRateWpm[Level(p.speed)];
        out->request.pitch = kPitchBase[Level(p.pitch)];
        out->request.volume = kVolume[Level(p.volume)];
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
void EngineSession::TakeEvents(size_t want) {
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

void EngineSession::Handle(Event &e) {
    switch (e.kind) {
    case Event::Kind::ClauseStart:
        clauseStart_ = pendingBase_ + pending_.size();
        clause_ = std::move(e.step);
        anyWord_ = false;
        break;
    case Event::Kind::Word: {
        // Out-of-order events repeat a word already reported.
        const Step &step = clause_;
        if (e.charIndex >= step.charPos.size() || (anyWord_ && e.charIndex <= lastWord_)) break;
        anyWord_ = true;
        lastWord_ = e.charIndex;
        const uint64_t at = static_cast<uint64_t>(e.sample) * Resampler::kOutRate / Resampler::kInRate;
        records_.push_back({0, step.charPos[e.charIndex], clauseStart_ + at});
        break;
    }
    case Event::Kind::Audio:
        resampled_.clear();
        resampler_.Push(e.samples.data(), e.samples.size(), &resampled_);
        Append(resampled_.data(), resampled_.size());
        break;
    case Event::Kind::ClauseEnd:
        resampled_.clear();
        resampler_.Finish(&resampled_);
        Append(resampled_.data(), resampled_.size());
        clauseEnds_.push_back({pendingBase_ + pending_.size(), clause_.textEnd});
        break;
    case Event::Kind::Step: RunStep(e.step); break;
    case Event::Kind::Done: done_ = true; break;
    }
}

void EngineSession::StartBackground(int32_t item, int32_t volume, bool repeat) {
    uint32_t length = 0;
    if (ADLIB_GetAudioItemLength(item, &length) != ADLIB_OK || length == 0) return;
    back_ = Background{};
    back_.item = item;
    back_.length = length;
    back_.volume = volume;
    back_.repeat = repeat;
}

int16_t EngineSession::NextBackgroundSample() {
    if (back_.pos >= back_.length) {
        if (!back_.repeat) {
            back_.item = 0;
            return 0;
        }
        back_.pos = 0;
    }
    if (back_.pos < back_.chunkStart || back_.pos >= back_.chunkStart + back_.chunk.size()) {
        back_.chunk.resize(kBackChunk);
        uint32_t got = 0;
        ADLIB_ReadAudioItem(back_.item, back_.pos, back_.chunk.data(), kBackChunk, &got);
        back_.chunk.resize(got);
        back_.chunkStart = back_.pos;
        if (got == 0) {
            back_.item = 0;
            return 0;
        }
    }
    return back_.chunk[back_.pos++ - back_.chunkStart];
}

void EngineSession::Append(const int16_t *samples, size_t count) {
    const size_t at = pending_.size();
    if (samples)
        pending_.insert(pending_.end(), samples, samples + count);
    else
        pending_.resize(at + count, 0);
    if (!back_.item) return;
    for (size_t i = at; i < pending_.size() && back_.item; ++i) {
        const int32_t mixed = pending_[i] + NextBackgroundSample() * back_.volume / 100;
        pending_[i] = static_cast<int16_t>(std::clamp(mixed, -32768, 32767));
    }
}

void EngineSession::AppendSilence(size_t count) { Append(nullptr, count); }

void EngineSession::RunStep(const Step &step) {
    switch (step.kind) {
    case Step::Kind::Speak: break;
    case Step::Kind::Pause: AppendSilence(static_cast<size_t>(step.pauseMs) * 16); break;
    case Step::Kind::Audio: {
        uint32_t length = 0;
        if (ADLIB_GetAudioItemLength(step.item, &length) != ADLIB_OK) break;
        std::vector<int16_t> samples(length);
        uint32_t got = 0;
        ADLIB_ReadAudioItem(step.item, 0, samples.data(), length, &got);
        Append(samples.data(), got);
        break;
    }
    case Step::Kind::Mark: records_.push_back({1, step.markPos, pendingBase_ + pending_.size()}); break;
    case Step::Kind::BackStart: StartBackground(step.item, step.volume, step.repeat); break;
    case Step::Kind::BackStop: back_.item = 0; break;
    }
}

// Where the block that starts at `first` ends at the latest: at limit
// samples, at the next clause end or at the next mark.
size_t EngineSession::BlockEnd(uint64_t first, size_t limit) const {
    uint64_t end = first + limit;
    for (const auto &c : clauseEnds_)
        if (c.first > first) {
            end = std::min(end, c.first);
            break;
        }
    for (const Record &r : records_)
        if (r.type == 1 && r.sample > first) end = std::min(end, r.sample);
    return static_cast<size_t>(end - first);
}

int32_t EngineSession::GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                               int32_t *nInfo) {
    const uint32_t size = *len;
    const bool takesRecords = info && nInfo && *nInfo > 0;
    const int32_t capacity = takesRecords ? *nInfo : 0;
    *len = 0;
    if (nInfo) *nInfo = 0;
    // Room for not even one sample: no block could ever be made.
    const size_t room = size > reserve ? (size - reserve) / 2 : 0;
    if (room == 0) return ERR_INVALIDPARAM;
    const size_t limit = handedOut_ ? room : std::min(room, kFirstBlock);
    // Wait until the block is determined: it ends at the limit, the next
    // clause end or the next mark, and every one of those before a sample
    // is known once a later sample is here; or the segment is over.
    size_t n = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (failed_) return ERR_ENGINE;
        }
        TakeEvents(0);
        // The library drops the records of an empty block: at the end they
        // ride on a moment of silence.
        if (done_ && pending_.size() == pendingRead_ && !records_.empty()) AppendSilence(16);
        const size_t avail = pending_.size() - pendingRead_;
        n = BlockEnd(pendingBase_ + pendingRead_, limit);
        if (done_ || avail > n) {
            n = std::min(n, avail);
            break;
        }
        const size_t missing = n + 1 - avail;
        TakeEvents(static_cast<size_t>(static_cast<uint64_t>(missing) * Resampler::kInRate / Resampler::kOutRate) + 1);
    }
    const size_t avail = pending_.size() - pendingRead_;
    if (avail == 0) {
        *textPos = segment_.dwTextLen;
        return ERR_NONE;
    }
    const uint64_t first = pendingBase_ + pendingRead_;
    const bool last = done_ && n == avail;
    // Records inside the block; one right after its last sample only when
    // nothing follows.
    int32_t count = 0;
    while (takesRecords && count < static_cast<int32_t>(records_.size())) {
        const Record &r = records_[static_cast<size_t>(count)];
        const bool inside = r.sample < first + n || (last && r.sample <= first + n);
        if (!inside) break;
        if (count == capacity) {
            // No room for this record: the block ends where it stands.
            n = static_cast<size_t>(std::max<uint64_t>(r.sample, first) - first);
            if (n == 0) n = 1;
            break;
        }
        ++count;
    }
    for (int32_t i = 0; i < count; ++i) {
        const Record &r = records_.front();
        info[i].nInfoType = r.type;
        info[i].dwInfoValue = r.value;
        info[i].dwInfoOffset = static_cast<uint32_t>((std::max(r.sample, first) - first) * 2);
        records_.pop_front();
    }
    if (nInfo) *nInfo = count;
    // A caller that takes no records loses those of the audio it takes.
    while (!takesRecords && !records_.empty() && (records_.front().sample < first + n || last)) records_.pop_front();
    // The text position is that of the last clause whose audio this block
    // completes.
    while (!clauseEnds_.empty() && clauseEnds_.front().first <= first + n) {
        textPos_ = clauseEnds_.front().second;
        clauseEnds_.pop_front();
    }
    // The block that ends the segment carries its whole length.
    if (last && records_.empty()) textPos_ = segment_.dwTextLen;
    *textPos = textPos_;
    memcpy(static_cast<char *>(buf) + reserve, pending_.data() + pendingRead_, n * 2);
    pendingRead_ += n;
    handedOut_ = true;
    *len = static_cast<uint32_t>(n * 2);
    if (pendingRead_ == pending_.size()) {
        pendingBase_ += pending_.size();
        pending_.clear();
        pendingRead_ = 0;
    }
    return ERR_MORETEXT;
}

}  // namespace vela_espeak
