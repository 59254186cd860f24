// EngineSession: an engine's session entry points around one handle.
#include "engine/engine_session.h"

#include <utility>

namespace vela {

EngineSession::EngineSession(EngineSession &&other) noexcept
    : getData_(std::exchange(other.getData_, nullptr)),
      stop_(std::exchange(other.stop_, nullptr)),
      handle_(std::exchange(other.handle_, 0)) {}

EngineSession &EngineSession::operator=(EngineSession &&other) noexcept {
    if (this != &other) {
        Close();
        getData_ = std::exchange(other.getData_, nullptr);
        stop_ = std::exchange(other.stop_, nullptr);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

int32_t EngineSession::Open(const VoiceHold &voice, TextSegment *seg) {
    Close();
    const EngineCalls &calls = voice.calls();
    if (!calls.OffersSessions()) return ERR_ENGINE;
    uintptr_t h = 0;
    const int32_t rc = calls.pfnSessionStart()(seg, &h);
    if (rc != 0) return rc;
    getData_ = calls.pfnSessionGetData();
    stop_ = calls.pfnSessionStop();
    handle_ = h;
    return 0;
}

int32_t EngineSession::NextBlock(void *pBuf, uint32_t *pdwLen, uint32_t nReserveLen, uint32_t *pdwTextPos,
                                 InsertInfo *pInfo, int32_t *pnInfo) {
    return getData_(handle_, pBuf, pdwLen, nReserveLen, pdwTextPos, pInfo, pnInfo);
}

int32_t EngineSession::Stop() {
    if (handle_ == 0) return 0;
    const int32_t rc = stop_(handle_);
    if (rc == 0) handle_ = 0;
    return rc;
}

int32_t EngineSession::Close() {
    const int32_t rc = Stop();
    handle_ = 0;
    return rc;
}

}  // namespace vela
