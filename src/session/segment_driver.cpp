// The segment synthesis driver (segment_driver.h): one step of a local
// session.
#include "session/segment_driver.h"

#include <cstring>
#include <new>

#include "audio/audio_format.h"
#include "audio/convert.h"
#include "base/guid.h"
#include "catalogue/catalogue.h"
#include "log/log_message.h"
#include "session/session.h"
#include "text/segment.h"

namespace vela {

void SegmentDriver::FreeList::operator()(TextSegment *first) const { FreeSegmentList(first); }

std::unique_ptr<SegmentDriver> SegmentDriver::Over(TextSegment *first) {
    std::unique_ptr<SegmentDriver> d(new (std::nothrow) SegmentDriver(first));
    if (!d) FreeSegmentList(first);
    return d;
}

SegmentDriver::SegmentDriver(TextSegment *first) : segments_(first), current_(first) {}

uint32_t SegmentDriver::TextLength() const {
    const TextSegment *last = segments_.get();
    while (last && last->pNext) last = last->pNext;
    return last ? last->dwTextOffset + last->dwTextLen : 0;
}

void SegmentDriver::ReplaceSegments(TextSegment *first) {
    segments_.reset(first);
    current_ = first;
}

// Closes the segment's engine session, lets go of the voice unless the next
// segment reads with it too, carries the running settings and the read
// position forward and moves to the next segment.
int32_t SegmentDriver::FinishSegment(TextSegment *seg, uint32_t *pdwLen) {
    lastTextPos_ = 0;
    *pdwLen = 0;
    const int32_t rcStop = engineSession_.Stop();
    if (rcStop != 0) {
        LogMessage(kLogError, "GetData: %s TTSENGINE_SessionStop Error, Error code: %d!\n", voice_.EnginePath(),
                   rcStop);
        return ERR_ENGINE;
    }
    TextSegment *next = seg->pNext;
    if (!next || !GuidEqual(next->VoiceGuid, seg->VoiceGuid)) voice_.Release();
    if (next) {
        memcpy(&next->CurConfig, &seg->CurConfig, sizeof next->CurConfig);
    }
    if (!next || next->pTextBase != seg->pTextBase) {
        readBase_ += readCur_;
        readCur_ = 0;
    }
    current_ = next;
    return next ? ERR_MORETEXT : ERR_NONE;
}

int32_t SegmentDriver::NextBlock(VELASESSION &s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                                 int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    LogMessage(kLogTrace, "Now g_bRemote = %d. Use Local Engine.\n", 0);
    TextSegment *seg = current_;
    if (!seg) {
        LogMessage(kLogTrace, "GetData: pSession->pCurSegment is null!\n");
        return ERR_PLAYSTATE;
    }
    if (nReserveLen < 0 || static_cast<uint32_t>(nReserveLen) >= s.dwVoiceBufSize ||
        s.dwVoiceBufSize - static_cast<uint32_t>(nReserveLen) < AudioFormatOf(s.nFormat).minRoom)
        return ERR_INVALIDPARAM;
    const uint32_t reserve = static_cast<uint32_t>(nReserveLen);

    char id[kGuidTextLen + 1];
    FormatGuidText(seg->VoiceGuid, id);
    const int32_t nVoice = VoiceIndexByGuid(TheCatalogue(), seg->VoiceGuid);
    if (nVoice < 0) {
        LogMessage(kLogError, "GetData: Can not Find index for %s!\n", id);
        return ERR_NOVOICE;
    }

    // A run of segments in one voice holds the voice from its first segment
    // to its last. A voice is taken only when none is held, so retrying a
    // segment whose start failed does not take it twice.
    if (!engineSession_ && !voice_) {
        voice_ = VoiceHold::Take(nVoice);
        if (!voice_) {
            LogMessage(kLogError, "GetData: {%s} VoiceInit Error!\n", id);
            return ERR_ENGINE;
        }
    }
    if (!voice_.calls().OffersSessions()) return ERR_ENGINE;

    if (!engineSession_) {
        const int32_t rcStart = engineSession_.Open(voice_, seg);
        if (rcStart != 0) {
            LogMessage(kLogError, "GetData: %s TTSENGINE_SessionStart Error, Error code: %d!\n", voice_.EnginePath(),
                       rcStart);
            return ERR_ENGINE;
        }
    }

    uint8_t *buf = s.pVoiceBuf[nBufIndex];
    InsertInfo *info = s.pInsertInfoBuf[nBufIndex];
    uint32_t len = s.dwVoiceBufSize;
    int32_t count = s.nInsertInfoCap;
    uint32_t pos = lastTextPos_;
    const int32_t rc = engineSession_.NextBlock(buf, &len, reserve, &pos, info, &count);
    LogMessage(kLogDetail, "GetData: return = %d, dwLen = %ld, nInsertInfo = %d \n", rc, static_cast<long>(len), count);
    if (rc != ERR_MORETEXT) return FinishSegment(seg, pdwLen);

    // The engine's counts are bounded by what the buffers hold.
    const uint32_t room = s.dwVoiceBufSize - reserve;
    if (len > room || count < 0 || count > s.nInsertInfoCap) {
        LogMessage(kLogError,
                   "GetData: %s TTSENGINE_SessionGetData returned dwLen = %lu, nInsertInfo = %d beyond its buffers!\n",
                   voice_.EnginePath(), static_cast<unsigned long>(len), count);
        if (len > room) len = room;
        if (count < 0) count = 0;
        if (count > s.nInsertInfoCap) count = s.nInsertInfoCap;
    }
    *ppVoiceData = buf;
    if (ppInsertInfo) *ppInsertInfo = info;
    if (pnInsertInfo) *pnInsertInfo = count;
    if (pos != lastTextPos_) {
        readCur_ = seg->dwTextOffset + pos;
        lastTextPos_ = pos;
    }
    // The whole room after the reserve may be used: the ADPCM formats append
    // their coded silence after the block.
    *pdwLen = ConvertAudioFormat(s.nFormat, kEngineSampleRate, buf + reserve, len, s.dwVoiceBufSize - reserve);
    if (ppInsertInfo && pnInsertInfo && !AudioFormatOf(s.nFormat).keepsInfoOffsets) {
        for (int32_t i = 0; i < count; ++i) info[i].dwInfoOffset = 0;
    }
    return ERR_MORETEXT;
}

}  // namespace vela
