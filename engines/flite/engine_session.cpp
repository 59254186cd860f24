// The session's output is one stream of 16 kHz samples; every record keeps
// the absolute sample where it takes effect, so a record lands in the block
// that holds that sample, at its byte offset within the block. A voice at
// another rate is resampled clause by clause (the resampler is flushed and
// cleared at each clause's end), which keeps word places exact. The
// producer runs at most kAheadSamples of audio ahead of the consumer.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clause_text.h"
#include "levels.h"

namespace vela_flite {
namespace {

constexpr int kOutRate = 16000;
constexpr uint32_t kBackChunk = 4096;
constexpr size_t kAheadSamples = kOutRate * 30;

size_t OutSamples(size_t native, int rate) {
    return rate == kOutRate ? native : static_cast<size_t>(static_cast<uint64_t>(native) * kOutRate / rate);
}

}  // namespace

EngineSession::EngineSession(TextSegment &segment, cst_voice_struct *voice)
    : segment_(segment), voice_(voice), plan_(segment, false) {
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

// Handles every event waiting; with want > 0, first waits until want
// samples or the end of a clause (or another event that stands on its own)
// are there. False when nothing was there.
bool EngineSession::TakeEvents(size_t want) {
    std::deque<Event> taken;
    {
        std::unique_lock<std::mutex> g(lock_);
        if (want > 0) {
            consumerWants_ = want;
            dataReady_.wait(g, [this] { return ConsumerCanGoOn(); });
            consumerWants_ = 0;
        }
        taken.swap(events_);
        queuedSamples_ = 0;
        queuedEnds_ = 0;
    }
    if (taken.empty()) return false;
    spaceFree_.notify_all();
    for (Event &e : taken) Handle(e);
    return true;
}

void EngineSession::Handle(Event &e) {
    switch (e.kind) {
    case Event::Kind::ClauseStart:
        clauseStart_ = pendingBase_ + pending_.size();
        clause_ = std::move(e.step);
        break;
    case Event::Kind::Words:
        for (size_t i = 0; i < e.wordOrigin.size(); ++i)
            records_.push_back({0, e.wordOrigin[i], clauseStart_ + OutSamples(e.wordSample[i], e.rate)});
        break;
    case Event::Kind::Audio: {
        const int volume = kVolumePercent[Level(clause_.prosody.volume)];
        if (volume != 100)
            for (int16_t &s : e.samples) s = static_cast<int16_t>(std::clamp(s * volume / 100, -32768, 32767));
        Resample(e.samples, e.rate, false);
        break;
    }
    case Event::Kind::ClauseEnd: {
        std::vector<int16_t> none;
        if (resampler_) Resample(none, resamplerRate_, true);
        clauseEnds_.push_back({pendingBase_ + pending_.size(), clause_.textEnd});
        break;
    }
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

void EngineSession::Resample(std::vector<int16_t> &in, int rate, bool flush) {
    if (rate == kOutRate) {
        Append(in.data(), in.size());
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
    Append(resampled_.data(), done);
    if (flush) soxr_clear(resampler_);
}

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
        Append(samples.data(), std::min(got, length));
        break;
    }
    case Step::Kind::Mark: records_.push_back({1, step.markPos, pendingBase_ + pending_.size()}); break;
    case Step::Kind::BackStart: StartBackground(step.item, step.volume, step.repeat); break;
    case Step::Kind::BackStop: back_.item = 0; break;
    }
}

int32_t EngineSession::GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                               int32_t *nInfo) {
    const uint32_t size = *len;
    const bool takesRecords = info && nInfo && *nInfo > 0;
    const int32_t capacity = takesRecords ? *nInfo : 0;
    *len = 0;
    if (nInfo) *nInfo = 0;
    TakeEvents(0);
    // The first block leaves with Flite's first buffer; later ones wait for
    // a full block's worth.
    const size_t room = size > reserve ? (size - reserve) / 2 : 0;
    const size_t want = handedOut_ ? room + 1 : 1;
    while (pending_.size() == pendingRead_ && !done_) TakeEvents(want);
    handedOut_ = true;
    // The library drops the records of an empty block: at the end they
    // ride on a moment of silence.
    if (pending_.size() == pendingRead_ && !records_.empty()) AppendSilence(16);
    const size_t avail = pending_.size() - pendingRead_;
    if (avail == 0) {
        *textPos = segment_.dwTextLen;
        return ERR_NONE;
    }
    size_t n = std::min(room, avail);
    const uint64_t first = pendingBase_ + pendingRead_;
    // Records up to the end of the block; at the end of what is waiting,
    // those that stand right after the last sample too.
    int32_t count = 0;
    while (takesRecords && count < static_cast<int32_t>(records_.size())) {
        const Record &r = records_[static_cast<size_t>(count)];
        const bool inside = r.sample < first + n || (n == avail && r.sample <= first + n);
        if (!inside) break;
        if (count == capacity) {
            // No room for this record: the block ends where it stands.
            n = static_cast<size_t>(std::max<uint64_t>(r.sample, first) - first);
            if (n == 0) n = std::min<size_t>(1, avail);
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
    while (!takesRecords && !records_.empty() && records_.front().sample < first + n) records_.pop_front();
    // The text position is that of the last clause whose audio this block
    // completes.
    while (!clauseEnds_.empty() && clauseEnds_.front().first <= first + n) {
        textPos_ = clauseEnds_.front().second;
        clauseEnds_.pop_front();
    }
    *textPos = textPos_;
    if (n > 0) memcpy(static_cast<char *>(buf) + reserve, pending_.data() + pendingRead_, n * 2);
    pendingRead_ += n;
    *len = static_cast<uint32_t>(n * 2);
    if (pendingRead_ == pending_.size()) {
        pendingBase_ += pending_.size();
        pending_.clear();
        pendingRead_ = 0;
    }
    return ERR_MORETEXT;
}

}  // namespace vela_flite
