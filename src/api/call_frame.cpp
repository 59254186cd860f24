// The call frame: probe checks, entry/return trace lines, and the caller's
// text and settings lines (written by log/trace_lines.cpp).
#include "api/call_frame.h"

#include <cstdarg>
#include <cstdio>

#include "api/inner.h"
#include "log/log_message.h"
#include "log/trace_lines.h"
#include "platform/probe.h"
#include "platform/window.h"
#include "runtime/runtime.h"

namespace vela {

// Packs probe results into Check values and folds them into a Frame, which writes the trace of one
// exported call. The constructor must see the checks first, because it settles ok_ and failCode_
// for all that follows. Entry traces even a refused call, so the failure markers show, while Text
// and Settings stay silent once a probe has failed. The chained methods return *this, so log lines
// appear in the order of the chain.
Check CheckRead(const void *p, size_t n, const char *marker) { return {ProbeRead(p, n), marker}; }
Check CheckWrite(const void *p, size_t n, const char *marker) { return {ProbeWrite(p, n), marker}; }
Check CheckWriteIfGiven(const void *p, size_t n, const char *marker) { return {!p || ProbeWrite(p, n), marker}; }
Check CheckReadIfGiven(const void *p, size_t n, const char *marker) { return {!p || ProbeRead(p, n), marker}; }
Check CheckString(const char *s, size_t n, const char *marker) { return {ProbeString(s, n), marker}; }
Check CheckStringIfGiven(const char *s, size_t n, const char *marker) { return {!s || ProbeString(s, n), marker}; }
Check CheckCode(const void *fn, const char *marker) { return {ProbeCode(fn), marker}; }
Check CheckCodeIfGiven(const void *fn, const char *marker) { return {!fn || ProbeCode(fn), marker}; }
Check CheckWindowIfGiven(VelaHwnd hwnd, const char *marker) {
    return {hwnd == 0 || IsWindow(hwnd), marker, ERR_INVALIDHWND};
}

// A non-null pConfig that failed its probe must not be dereferenced. The global record stands in
// so later checks can run, and the Frame then refuses the call.
VelaConfig CallSettings(const VelaConfig *pConfig, const Check &config) {
    return (pConfig && config.ok) ? *pConfig : GlobalConfig();
}

Check CheckCallerText(const char *text, uint32_t dwFlag, int32_t codePage, const char *marker) {
    // The mask drops the other bits of dwFlag. Content that is not plain text is probed as bytes
    // even when the code page is UTF-16.
    const bool wide =
        (dwFlag & PLAYCONTENT_MASK) == PLAYCONTENT_TEXT && (codePage == VELA_CP_UTF16LE || codePage == VELA_CP_UTF16BE);
    if (!wide) return CheckString(text, kProbeAll, marker);
    size_t bytes = 0;
    return {text != nullptr && WideTextBytes(text, &bytes), marker};
}

Frame::Frame(const char *name, std::initializer_list<Check> checks) {
    snprintf(name_, sizeof name_, "%s", name);
    // The first failure wins: with a bad window followed by a bad callback, failCode_ stays
    // ERR_INVALIDHWND.
    for (const Check &c : checks) {
        if (!c.ok && ok_) {
            ok_ = false;
            failCode_ = c.failCode;
        }
    }
}

Frame &Frame::Entry(const char *fmt, ...) {
    if (!LogEnabled(kLogTrace)) return *this;
    char args[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(args, sizeof args, fmt, ap);
    va_end(ap);
    LogMessage(kLogTrace, "%s (%s)\n", name_, args);
    return *this;
}

Frame &Frame::Entry() {
    LogMessage(kLogTrace, "%s ()\n", name_);
    return *this;
}

Frame &Frame::Text(const char *text, const VelaConfig *pConfig) {
    if (ok_ && text && LogEnabled(kLogDetail))
        LogCallerText(text, pConfig ? pConfig->nCodePage : GlobalConfig().nCodePage);
    return *this;
}

Frame &Frame::Text(const char *text, int32_t codePage) {
    if (ok_) LogCallerText(text, codePage);
    return *this;
}

Frame &Frame::Settings(const VelaConfig *pConfig) {
    if (!ok_ || !LogEnabled(kLogDetail)) return *this;
    // A pointer to the global record itself counts as global, so it is read through GlobalConfig()
    // like null.
    const bool global = !pConfig || pConfig == &G().config;
    LogSettingsLine(global ? GlobalConfig() : *pConfig, global);
    return *this;
}

void Frame::TraceReturn(int32_t rc) { LogMessage(kLogTrace, "%s Return: %d\n", name_, rc); }

}  // namespace vela
