// The session's output is one stream of 16 kHz samples; every record keeps
// the absolute sample where it takes effect, so a record lands in the block
// that holds that sample, at its byte offset within the block. A clause is
// resampled and flushed on its own (the resampler is cleared between
// clauses), which keeps word places exact at a cost of nothing audible:
// every clause ends in espeak-ng's own pause.
#include "engine_session.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "espeak_synth.h"

namespace vela_espeak {
namespace {

constexpr double kOutRate = 16000.0;
constexpr uint32_t kBackChunk = 4096;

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

bool IsInstant(Step::Kind k) {
    return k == Step::Kind::Mark || k == Step::Kind::BackStart || k == Step::Kind::BackStop;
}

}  // namespace

EngineSession::EngineSession(TextSegment &segment, std::string voice)
    : segment_(segment),
      voice_(std::move(voice)),
      latinVoice_(LatinVoiceFor(voice_)),
      steps_(BuildReadingPlan(segment, !latinVoice_.empty())) {
    const VelaConfig &c = segment.CurConfig;
    if (c.nBackAudio >= 1 && c.nBackAudio <= 10000) {
        int32_t item = 0;
        if (ADLIB_FindAudioItemByNumber(c.nBackAudio, &item) == ADLIB_OK)
            StartBackground(item, std::clamp<int32_t>(c.nBackAudioVolume, 0, 100), c.nBackAudioFlag == 1);
    }
}

EngineSession::~EngineSession() {
    if (resampler_) soxr_delete(resampler_);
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

bool EngineSession::Resample(const std::vector<int16_t> &in, std::vector<int16_t> *out) {
    const int rate = NativeRate();
    if (rate == static_cast<int>(kOutRate)) {
        *out = in;
        return true;
    }
    if (!resampler_) {
        soxr_error_t e = nullptr;
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        soxr_quality_spec_t q = soxr_quality_spec(SOXR_MQ, 0);
        resampler_ = soxr_create(rate, kOutRate, 1, &e, &io, &q, nullptr);
        if (e || !resampler_) {
            resampler_ = nullptr;
            return false;
        }
    }
    out->resize(static_cast<size_t>(std::ceil(in.size() * kOutRate / rate)) + 64);
    size_t done = 0, flushed = 0;
    if (soxr_process(resampler_, in.data(), in.size(), nullptr, out->data(), out->size(), &done)) return false;
    // A null input flushes what the filter still holds.
    if (soxr_process(resampler_, nullptr, 0, nullptr, out->data() + done, out->size() - done, &flushed)) return false;
    out->resize(done + flushed);
    soxr_clear(resampler_);
    return true;
}

void EngineSession::Speak(const Step &step) {
    ClauseAudio clause;
    const std::string &voice = step.latin && !latinVoice_.empty() ? latinVoice_ : voice_;
    if (!SynthesizeClause(voice, step.prosody, step.text, &clause)) {
        ADLIB_Log(1, ("espeak: clause not synthesised with voice " + voice + "\n").c_str());
        return;
    }
    std::vector<int16_t> out;
    if (!Resample(clause.samples, &out)) return;
    const uint64_t start = pendingBase_ + pending_.size();
    const double scale = clause.samples.empty() ? 0.0 : static_cast<double>(out.size()) / clause.samples.size();
    uint32_t lastChar = 0;
    bool any = false;
    for (const WordEvent &w : clause.words) {
        // Out-of-order events repeat a word already reported.
        if (w.charIndex >= step.charPos.size() || (any && w.charIndex <= lastChar)) continue;
        any = true;
        lastChar = w.charIndex;
        const uint64_t at = start + static_cast<uint64_t>(std::llround(w.sample * scale));
        records_.push_back({0, step.charPos[w.charIndex], std::min<uint64_t>(at, start + out.size())});
    }
    Append(out.data(), out.size());
}

void EngineSession::RunStep(const Step &step) {
    switch (step.kind) {
    case Step::Kind::Speak:
        Speak(step);
        textPos_ = step.textEnd;
        break;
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

int32_t EngineSession::GetData(void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos, InsertInfo *info,
                               int32_t *nInfo) {
    const uint32_t size = *len;
    const bool takesRecords = info && nInfo && *nInfo > 0;
    const int32_t capacity = takesRecords ? *nInfo : 0;
    *len = 0;
    if (nInfo) *nInfo = 0;
    // Produce until audio is waiting: one clause at most, since a clause
    // always yields audio or the plan is done.
    while (pending_.size() == pendingRead_ && nextStep_ < steps_.size()) {
        const Step &step = steps_[nextStep_++];
        RunStep(step);
        if (step.kind == Step::Kind::Speak && pending_.size() > pendingRead_) break;
    }
    // Steps that take no time and follow at once stand at the end of what is
    // waiting: their records go out with it. The library drops records of
    // an empty block, so they must ride on audio.
    while (nextStep_ < steps_.size() && IsInstant(steps_[nextStep_].kind)) RunStep(steps_[nextStep_++]);
    if (pending_.size() == pendingRead_ && !records_.empty()) AppendSilence(16);
    *textPos = textPos_;
    const size_t avail = pending_.size() - pendingRead_;
    if (avail == 0 && nextStep_ >= steps_.size()) {
        *textPos = segment_.dwTextLen;
        records_.clear();
        return ERR_NONE;
    }
    const uint32_t room = size > reserve ? (size - reserve) / 2 : 0;
    size_t n = std::min<size_t>(room, avail);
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
