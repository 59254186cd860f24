// The call frame: probe checks, entry/return trace lines, caller's text (with
// UTF-16LE converted to UTF-8 for the log) and the settings line.
#include "api/call_frame.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iconv.h>
#include <memory>
#include <string>

#include "api/globals.h"
#include "api/inner.h"
#include "log/log_message.h"
#include "platform/probe.h"
#include "platform/window.h"

namespace vela {
namespace {

constexpr int kTrace = 2;
constexpr int kDetail = 3;
constexpr uintptr_t kPage = 4096;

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

Check CheckRead(const void *p, size_t n, const char *marker) { return {ProbeRead(p, n), marker}; }
Check CheckWrite(const void *p, size_t n, const char *marker) { return {ProbeWrite(p, n), marker}; }
Check CheckWriteIfGiven(const void *p, size_t n, const char *marker) {
    return {!p || ProbeWrite(p, n), marker};
}
Check CheckReadIfGiven(const void *p, size_t n, const char *marker) { return {!p || ProbeRead(p, n), marker}; }
Check CheckString(const char *s, size_t n, const char *marker) { return {ProbeString(s, n), marker}; }
Check CheckStringIfGiven(const char *s, size_t n, const char *marker) {
    return {!s || ProbeString(s, n), marker};
}
Check CheckCode(const void *fn, const char *marker) { return {ProbeCode(fn), marker}; }
Check CheckCodeIfGiven(const void *fn, const char *marker) { return {!fn || ProbeCode(fn), marker}; }
Check CheckWindowIfGiven(VelaHwnd hwnd, const char *marker) {
    return {hwnd == 0 || IsWindow(hwnd), marker, ERR_INVALIDHWND};
}

bool WideTextBytes(const char *text, size_t *bytes) {
    uintptr_t a = reinterpret_cast<uintptr_t>(text);
    for (size_t i = 0;; i += 2) {
        // Probe each page once, as the scan enters it (a unit may straddle
        // two pages when the text is not 2-byte aligned).
        if (i == 0 || ((a + i + 1) & (kPage - 1)) < 2) {
            if (!ProbeRead(text + i, 2)) return false;
        }
        if (text[i] == 0 && text[i + 1] == 0) {
            *bytes = i;
            return true;
        }
    }
}

Check CheckCallerText(const char *text, uint32_t dwFlag, const VelaConfig *pConfig, const Check &config,
                      const char *marker) {
    const VelaConfig &c = (pConfig && config.ok) ? *pConfig : G().config;
    const bool wide = (dwFlag & PLAYCONTENT_MASK) == PLAYCONTENT_TEXT &&
                      (c.nCodePage == VELA_CP_UTF16LE || c.nCodePage == VELA_CP_UTF16BE);
    if (!wide) return CheckString(text, kProbeAll, marker);
    size_t bytes = 0;
    return {text != nullptr && WideTextBytes(text, &bytes), marker};
}

Frame::Frame(const char *name, std::initializer_list<Check> checks) {
    snprintf(m_name, sizeof m_name, "%s", name);
    for (const Check &c : checks) {
        if (!c.ok && m_ok) {
            m_ok = false;
            m_failCode = c.failCode;
        }
    }
}

Frame &Frame::Entry(const char *fmt, ...) {
    if (!LogEnabled(kTrace)) return *this;
    char args[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(args, sizeof args, fmt, ap);
    va_end(ap);
    LogMessage(kTrace, "%s (%s)\n", m_name, args);
    return *this;
}

Frame &Frame::Entry() {
    LogMessage(kTrace, "%s ()\n", m_name);
    return *this;
}

Frame &Frame::Text(const char *text, const VelaConfig *pConfig) {
    if (!m_ok || !LogEnabled(kDetail) || !text) return *this;
    int32_t codePage = (pConfig ? pConfig : &G().config)->nCodePage;
    if (codePage == VELA_CP_UTF16BE) {
        LogMessage(kDetail, "<IFD>Can't Log Unicode_BE text!\n");
    } else if (codePage == VELA_CP_UTF16LE) {
        size_t bytes = 0;
        if (!WideTextBytes(text, &bytes)) return *this;
        try {
            std::string narrow = Utf16LeToNarrow(text, bytes);
            if (!narrow.empty()) LogMessage(kDetail, "%s\n", narrow.c_str());
        } catch (...) {
            // Tracing never makes the call fail.
        }
    } else {
        LogMessage(kDetail, "%s\n", text);
    }
    return *this;
}

Frame &Frame::Settings(const VelaConfig *pConfig) {
    if (!m_ok || !LogEnabled(kDetail)) return *this;
    const bool global = !pConfig || pConfig == &G().config;
    const VelaConfig &c = global ? G().config : *pConfig;
    LogMessage(kDetail,
               "%s wVersion: 0x%x, nCodePage: %d, VoiceID: %.40s, nDomain: %d, nPitch: %d, nVolume: %d, "
               "nSpeed: %d, nPuncMode: %d, nDigitMode: %d, nEngMode: %d, nTagMode: %d,nTryTimes: %d, "
               "nIdleTime: %d, nVoiceStyle: %d, nBackAudio: %d, nBackAudioVolume: %d, nVoiceBufSize: %d\n",
               global ? "(Use System Default Config)" : "", c.wVersion, c.nCodePage, c.VoiceID, c.nDomain, c.nPitch,
               c.nVolume, c.nSpeed, c.nPuncMode, c.nDigitMode, c.nEngMode, c.nTagMode, c.nTryTimes, c.nIdleTime,
               c.nVoiceStyle, c.nBackAudio, c.nBackAudioVolume, c.nVoiceBufSize);
    return *this;
}

void Frame::TraceReturn(int32_t rc) { LogMessage(kTrace, "%s Return: %d\n", m_name, rc); }

}  // namespace vela
