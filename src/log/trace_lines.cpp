// The detail-level trace lines of the caller's text (UTF-16LE converted to
// UTF-8 for the log) and of a settings record.
#include "log/trace_lines.h"

#include <cerrno>
#include <iconv.h>
#include <memory>
#include <string>

#include "log/log_message.h"
#include "platform/probe.h"

namespace vela {
namespace {

struct IconvCloser {
    void operator()(void *cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// UTF-16LE bytes to UTF-8; empty when conversion yields nothing.
std::string Utf16LeToNarrow(const char *text, size_t bytes) {
    iconv_t raw = iconv_open("UTF-8", "UTF-16LE");
    if (raw == reinterpret_cast<iconv_t>(-1)) return {};
    std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out(bytes * 2 + 16, '\0');
    char *in = const_cast<char *>(text);
    size_t inLeft = bytes;
    char *o = out.data();
    size_t oLeft = out.size();
    while (inLeft > 0) {
        if (iconv(raw, &in, &inLeft, &o, &oLeft) != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) break;
        // An unpaired surrogate or similar: skip one unit and go on.
        if (inLeft < 2) break;
        in += 2;
        inLeft -= 2;
    }
    out.resize(out.size() - oLeft);
    return out;
}

}  // namespace

void LogCallerText(const char *text, int32_t codePage) {
    if (!text || !LogEnabled(kLogDetail)) return;
    if (codePage == VELA_CP_UTF16BE) {
        LogMessage(kLogDetail, "<IFD>Can't Log Unicode_BE text!\n");
    } else if (codePage == VELA_CP_UTF16LE) {
        size_t bytes = 0;
        if (!WideTextBytes(text, &bytes)) return;
        try {
            std::string narrow = Utf16LeToNarrow(text, bytes);
            if (!narrow.empty()) LogMessage(kLogDetail, "%s\n", narrow.c_str());
        } catch (...) {
            // Tracing never makes the call fail.
        }
    } else {
        LogMessage(kLogDetail, "%s\n", text);
    }
}

void LogSettingsLine(const VelaConfig &c, bool global) {
    if (!LogEnabled(kLogDetail)) return;
    LogMessage(kLogDetail,
               "%s wVersion: 0x%x, nCodePage: %d, VoiceID: %.40s, nDomain: %d, nPitch: %d, nVolume: %d, "
               "nSpeed: %d, nPuncMode: %d, nDigitMode: %d, nEngMode: %d, nTagMode: %d,nTryTimes: %d, "
               "nIdleTime: %d, nVoiceStyle: %d, nBackAudio: %d, nBackAudioVolume: %d, nVoiceBufSize: %d\n",
               global ? "(Use System Default Config)" : "", c.wVersion, c.nCodePage, c.VoiceID, c.nDomain, c.nPitch,
               c.nVolume, c.nSpeed, c.nPuncMode, c.nDigitMode, c.nEngMode, c.nTagMode, c.nTryTimes, c.nIdleTime,
               c.nVoiceStyle, c.nBackAudio, c.nBackAudioVolume, c.nVoiceBufSize);
}

}  // namespace vela
