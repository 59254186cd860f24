// Every record keeps the absolute sample where it takes effect, so a record
// lands in the block that holds that sample, at its byte offset within the
// block.
#include "block_assembler.h"

#include <vela/vela_audio.h>

#include <algorithm>
#include <cstring>

namespace vela_engine_common {
namespace {

constexpr uint32_t kBackChunk = 4096;
constexpr size_t kCompactAt = 16384;  // samples handed out before they are dropped
constexpr uint32_t kWordRecord = 0;
constexpr uint32_t kMarkRecord = 1;

}  // namespace

BlockAssembler::BlockAssembler(const TextSegment &segment) : segment_(segment) {
    const VelaConfig &c = segment.CurConfig;
    if (c.nBackAudio >= 1 && c.nBackAudio <= 10000) {
        int32_t item = 0;
        if (ADLIB_FindAudioItemByNumber(c.nBackAudio, &item) == ADLIB_OK)
            StartBackground(item, std::clamp<int32_t>(c.nBackAudioVolume, 0, 100), c.nBackAudioFlag == 1);
    }
}

void BlockAssembler::BeginClause(Step clause) {
    clauseStart_ = End();
    clause_ = std::move(clause);
}

void BlockAssembler::AddWord(uint32_t value, uint64_t sample) {
    records_.push_back({kWordRecord, value, clauseStart_ + sample});
}

void BlockAssembler::EndClause() { clauseEnds_.push_back({End(), clause_.textEnd}); }

void BlockAssembler::StartBackground(int32_t item, int32_t volume, bool repeat) {
    uint32_t length = 0;
    if (ADLIB_GetAudioItemLength(item, &length) != ADLIB_OK || length == 0) return;
    back_ = Background{};
    back_.item = item;
    back_.length = length;
    back_.volume = volume;
    back_.repeat = repeat;
}

int16_t BlockAssembler::NextBackgroundSample() {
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
        back_.chunk.resize(std::min(got, kBackChunk));
        back_.chunkStart = back_.pos;
        if (back_.chunk.empty()) {
            back_.item = 0;
            return 0;
        }
    }
    return back_.chunk[back_.pos++ - back_.chunkStart];
}

void BlockAssembler::Append(const int16_t *samples, size_t count) {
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

void BlockAssembler::RunStep(const Step &step) {
    switch (step.kind) {
    case Step::Kind::Speak: break;
    case Step::Kind::Pause: AppendSilence(static_cast<size_t>(step.pauseMs) * (kOutRate / 1000)); break;
    case Step::Kind::Audio: {
        uint32_t length = 0;
        if (ADLIB_GetAudioItemLength(step.item, &length) != ADLIB_OK) break;
        std::vector<int16_t> samples(length);
        uint32_t got = 0;
        ADLIB_ReadAudioItem(step.item, 0, samples.data(), length, &got);
        Append(samples.data(), std::min(got, length));
        break;
    }
    case Step::Kind::Mark: records_.push_back({kMarkRecord, step.markPos, End()}); break;
    case Step::Kind::BackStart: StartBackground(step.item, step.volume, step.repeat); break;
    case Step::Kind::BackStop: back_.item = 0; break;
    }
}

// Where the block that starts at `first` ends at the latest: at limit
// samples, at the next clause end or at the next mark.
size_t BlockAssembler::BlockEnd(uint64_t first, size_t limit) const {
    uint64_t end = first + limit;
    for (const auto &c : clauseEnds_)
        if (c.first > first) {
            end = std::min(end, c.first);
            break;
        }
    for (const Record &r : records_)
        if (r.type == kMarkRecord && r.sample > first) end = std::min(end, r.sample);
    return static_cast<size_t>(end - first);
}

int32_t BlockAssembler::NextBlock(EventSource &source, void *buf, uint32_t *len, uint32_t reserve, uint32_t *textPos,
                                  InsertInfo *info, int32_t *nInfo) {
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
        if (!source.TakeEvents(0)) return ERR_ENGINE;
        // The library drops the records of an empty block: at the end they
        // ride on a moment of silence.
        if (done_ && pending_.size() == pendingRead_ && !records_.empty()) AppendSilence(kOutRate / 1000);
        const size_t avail = pending_.size() - pendingRead_;
        n = BlockEnd(pendingBase_ + pendingRead_, limit);
        if (done_ || avail > n) {
            n = std::min(n, avail);
            break;
        }
        source.TakeEvents(n + 1 - avail);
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
    // The consumer waits for a sample past each block, so pending_ is
    // seldom empty: drop what was handed out once it is most of the
    // buffer, which keeps the buffer (and its pages) the same while a long
    // text streams through.
    if (pendingRead_ == pending_.size() || (pendingRead_ >= kCompactAt && pendingRead_ * 2 >= pending_.size())) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingRead_));
        pendingBase_ += pendingRead_;
        pendingRead_ = 0;
    }
    return ERR_MORETEXT;
}

}  // namespace vela_engine_common
