// The remote block source: a session's blocks streamed from the synthesis
// server. It owns the session's own copy of the text and the remote
// client's state of the session; the server side is opened by the first
// block request and closed by Close.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <vela/tts_engine.h>

#include "remote/connection.h"
#include "remote/remote.h"
#include "session/session_source.h"

namespace vela {

class RemoteStream final : public SessionSource {
public:
    // A stream to server with a copy of content in codePage (UTF-16 units
    // plus a zero unit for 1200/1201, else bytes plus a zero byte); cancel,
    // once raised, ends the waits for the server. Null when memory runs out.
    static std::unique_ptr<RemoteStream> Open(const RemoteAddress &server, const char *content, int32_t codePage,
                                              const std::atomic<int32_t> *cancel);

    // Sends the text with the record's settings (SessionConfig) and format.
    int32_t NextBlock(VELASESSION &s, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen, int32_t nReserveLen,
                      InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) override;
    // The server's text position.
    uint32_t ReadPosition() const override { return position_; }
    // A remote session has no segments: 0.
    uint32_t TextLength() const override { return 0; }
    // The result of closing the server side.
    int32_t Close() override { return RemoteSessionClose(remote_); }

    // The text copy, for white-box tests.
    const char *text() const { return text_.get(); }

private:
    RemoteSession remote_;
    std::unique_ptr<char[]> text_;
    uint32_t position_ = 0;
};

}  // namespace vela
