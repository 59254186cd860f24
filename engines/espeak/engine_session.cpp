// The session's output is one stream of 16 kHz samples; every record keeps
// the absolute sample where it takes effect, so a record lands in the block
// that holds that sample, at its byte offset within the block. A clause is
// resampled and flushed on its own (the resampler is cleared between
// clauses), which keeps word places exact at a cost of nothing audible:
// every clause ends in espeak-ng's own pause. The producer runs at most
// kAheadSamples of audio ahead of the consumer, checked between clauses.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "espeak_synth.h"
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

constexpr double kOutRate = 16000.0;
constexpr uint32_t kBackChunk = 4096;
constexpr size_t kAheadSamples = 22050 * 30;
constexpr std::chrono::milliseconds kFirstChunkWait{2};
// The segment's first block: 64 ms, less than espeak-ng's first chunk
// gives.
constexpr size_t kFirstBlockSamples = 1024;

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
    // Building the filter takes a while: done here, it overlaps the
    // synthesis of the first clause.
    MakeResampler();
    return true;
}

// ---- producer -------------------------------------------------------------

// Wakes the consumer only when what it waits for is there: a block's worth
// of audio, or an event that ends a clause or stands on its own. A wake for
// every chunk would cost the producer a system call each time.
void EngineSession::Push(Event e) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (e.kind == Event::Kind::Audio)
            queuedSamples_ += e.samples.size();
        else if (e.kind != Event::Kind::Word && e.kind != Event::Kind::ClauseStart)
            ++queuedEnds_;
        events_.push_back(std::move(e));
        wake = consumerWants_ > 0 && ConsumerCanGoOn();
    }
    if (wake) dataReady_.notify_one();
}

bool EngineSession::ConsumerCanGoOn() const { return queuedEnds_ > 0 || queuedSamples_ >= consumerWants_; }

void EngineSession::OnWord(uint32_t charIndex, uint32_t sample) {
    Event e;
    e.kind = Event::Kind::Word;
    e.charIndex = charIndex;
    e.sample = sample;
    Push(std::move(e));
}

bool EngineSession::OnAudio(const int16_t *samples, size_t count) {
    Event e;
    e.kind = Event::Kind::Audio;
    e.samples.assign(samples, samples + count);
    {
        std::lock_guard<std::mutex> g(lock_);
        if (cancel_) return false;
    }
    Push(std::move(e));
    if (firstChunkPushed_) return true;
    // The caller's thread may share this CPU and would then wait for the
    // whole clause: holding back until it has taken the first chunk lets
    // it hand out the first block at once. Only briefly: this runs under
    // the espeak-ng lock, and the caller may be pulling another session.
    firstChunkPushed_ = true;
    std::unique_lock<std::mutex> g(lock_);
    spaceFree_.wait_for(g, kFirstChunkWait, [this] { return cancel_ || events_.empty(); });
    return !cancel_;
}

void EngineSession::Produce() {
    Step step;
    for (;;) {
        {
            std::unique_lock<std::mutex> g(lock_);
            spaceFree_.wait(g, [this] { return cancel_ || queuedSamples_ < kAheadSamples; });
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
        const std::string &voice = step.latin && !latinVoice_.empty() ? latinVoice_ : voice_;
        const Prosody prosody = step.prosody;
        if (prosody.punc == 1) SpeakFinalMark(&step);
        const size_t replaced = GuardClause(voice, &step.text, &step.charPos);
        const std::string text = step.text;
        if (replaced != 0)
            ADLIB_Log(1, ("espeak: " + std::to_string(replaced) + " characters that voice " + voice +
                          " cannot read safely were read as spaces\n").c_str());
        Event start;
        start.kind = Event::Kind::ClauseStart;
        start.step = std::move(step);
        Push(std::move(start));
        if (!SynthesizeClause(voice, prosody, text, this))
            ADLIB_Log(1, ("espeak: clause not synthesised with voice " + voice + "\n").c_str());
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
// native samples or the end of a clause (or another event that stands on
// its own) are there. False when nothing was there.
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
        anyWord_ = false;
        break;
    case Event::Kind::Word: {
        // Out-of-order events repeat a word already reported.
        const Step &step = clause_;
        if (e.charIndex >= step.charPos.size() || (anyWord_ && e.charIndex <= lastWord_)) break;
        anyWord_ = true;
        lastWord_ = e.charIndex;
        const double ratio = kOutRate / NativeRate();
        records_.push_back(
            {0, step.charPos[e.charIndex], clauseStart_ + static_cast<uint64_t>(std::llround(e.sample * ratio))});
        break;
    }
    case Event::Kind::Audio: Resample(e.samples.data(), e.samples.size(), false); break;
    case Event::Kind::ClauseEnd:
        Resample(nullptr, 0, true);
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

bool EngineSession::MakeResampler() {
    if (resampler_ || NativeRate() == static_cast<int>(kOutRate)) return resampler_ != nullptr;
    soxr_error_t e = nullptr;
    // No dither: the same audio gives the same samples on every run.
    soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    io.flags |= SOXR_NO_DITHER;
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_MQ, 0);
    resampler_ = soxr_create(NativeRate(), kOutRate, 1, &e, &io, &q, nullptr);
    if (e && resampler_) soxr_delete(resampler_);
    if (e) resampler_ = nullptr;
    return resampler_ != nullptr;
}

void EngineSession::Resample(const int16_t *in, size_t count, bool flush) {
    const int rate = NativeRate();
    if (rate == static_cast<int>(kOutRate)) {
        Append(in, count);
        return;
    }
    if (!MakeResampler()) return;
    resampled_.resize(static_cast<size_t>(std::ceil(count * kOutRate / rate)) + 256);
    size_t done = 0;
    // A null input flushes what the filter still holds.
    if (soxr_process(resampler_, flush ? nullptr : in, count, nullptr, resampled_.data(), resampled_.size(), &done))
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
        Append(samples.data(), got);
        break;
    }
    case Step::Kind::Mark: records_.push_back({1, step.markPos, pendingBase_ + pending_.size()}); break;
    case Step::Kind::BackStart: StartBackground(step.item, step.volume, step.repeat); break;
    case Step::Kind::BackStop: back_.item = 0; break;
    }
}

// Where the block that starts at `first` must end at the latest: at limit
// samples, at the next clause end or at the next mark. Records and clause
// ends at or before a sample are all known once a later sample is here
// (they come before the audio that follows them), so a block is cut only
// when the audio reaches past its end, or at the end of the segment.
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
    // A block is full unless a clause, a mark or the segment ends inside
    // it, so its bounds follow from the audio and the caller's buffer
    // alone, never from how fast the producer is. The segment's first block
    // is short, so that the first audio leaves early.
    const size_t room = size > reserve ? (size - reserve) / 2 : 0;
    const size_t limit = handedOut_ ? room : std::min(room, kFirstBlockSamples);
    size_t n = 0;
    for (;;) {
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
        TakeEvents(missing * static_cast<size_t>(NativeRate()) / 16000 + 1);
    }
    const size_t avail = pending_.size() - pendingRead_;
    if (avail == 0) {
        *textPos = segment_.dwTextLen;
        return ERR_NONE;
    }
    handedOut_ = true;
    const uint64_t first = pendingBase_ + pendingRead_;
    // Records up to the end of the block; the last block of the segment
    // also takes those that stand right after its last sample.
    const bool last = done_ && n == avail;
    int32_t count = 0;
    while (takesRecords && count < static_cast<int32_t>(records_.size())) {
        const Record &r = records_[static_cast<size_t>(count)];
        const bool inside = r.sample < first + n || (last && r.sample <= first + n);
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
    while (!takesRecords && !records_.empty() &&
           (records_.front().sample < first + n || (last && records_.front().sample <= first + n)))
        records_.pop_front();
    // The text position is that of the last clause whose audio this block
    // completes; the block that ends the segment carries its whole length.
    while (!clauseEnds_.empty() && clauseEnds_.front().first <= first + n) {
        textPos_ = clauseEnds_.front().second;
        clauseEnds_.pop_front();
    }
    if (done_ && n == avail && records_.empty()) textPos_ = segment_.dwTextLen;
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

}  // namespace vela_espeak
