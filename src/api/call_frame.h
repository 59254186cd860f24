// The frame around every traced exported call: probe results, the entry and
// return trace lines, and the caller's text and settings at detail level.
// An export builds one Frame, chains what it traces, and runs its inner
// operation through it; the operation is skipped when a probe failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include <vela/vela.h>

namespace vela {

// One probe result: its marker shows in the entry line when it failed, and a
// failed probe makes the call return failCode.
struct Check {
    bool ok = true;
    const char *marker = "";
    int32_t failCode = ERR_INVALIDPARAM;
    const char *mark() const { return ok ? "" : marker; }
};

// Probes. "Always" forms fail on null; "IfGiven" forms pass null.
Check CheckRead(const void *p, size_t n, const char *marker);
Check CheckWrite(const void *p, size_t n, const char *marker);
Check CheckWriteIfGiven(const void *p, size_t n, const char *marker);
Check CheckReadIfGiven(const void *p, size_t n, const char *marker);
Check CheckString(const char *s, size_t n, const char *marker);
Check CheckStringIfGiven(const char *s, size_t n, const char *marker);
Check CheckCode(const void *fn, const char *marker);
Check CheckCodeIfGiven(const void *fn, const char *marker);
// The caller's text of the synthesis calls: a NUL-terminated byte string, or
// for text content (dwFlag) in a UTF-16 code page a string that ends in a zero
// 16-bit unit, so that measuring it later cannot run off readable memory.
// codePage is the one the call goes on to use (CallSettings).
Check CheckCallerText(const char *text, uint32_t dwFlag, int32_t codePage, const char *marker);
// The settings a text call works on, read once: a copy of pConfig when its
// probe passed, else of the global record.
VelaConfig CallSettings(const VelaConfig *pConfig, const Check &config);
// A window handle, when one is given, must be a window (ERR_INVALIDHWND).
Check CheckWindowIfGiven(VelaHwnd hwnd, const char *marker);
// A plain condition on an argument (ERR_INVALIDPARAM when false).
inline Check CheckThat(bool ok) { return Check{ok, "", ERR_INVALIDPARAM}; }

template <typename Fn>
const void *CodeAddress(Fn fn) {
    return reinterpret_cast<const void *>(fn);
}

class Frame {
public:
    // name: the exported name. The first failed check (in order) gives the
    // result code.
    Frame(const char *name, std::initializer_list<Check> checks = {});

    // Entry line: "<name> (<formatted arguments>)" or "<name> ()".
    Frame &Entry(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
    Frame &Entry();
    // The caller's text, in the code page of pConfig or of the global record.
    Frame &Text(const char *text, const VelaConfig *pConfig);
    // The caller's text in a code page already read.
    Frame &Text(const char *text, int32_t codePage);
    // The settings line of pConfig, or of the global record when null.
    Frame &Settings(const VelaConfig *pConfig);

    bool ok() const { return ok_; }
    // Writes the return line and hands the result back.
    template <typename R>
    R Return(R rc) {
        TraceReturn(static_cast<int32_t>(rc));
        return rc;
    }
    // Calls the inner operation unless a probe failed, then returns.
    template <typename Fn, typename... A>
    auto Run(Fn inner, A... args) -> decltype(inner(args...)) {
        using R = decltype(inner(args...));
        return Return(ok_ ? inner(args...) : static_cast<R>(failCode_));
    }

private:
    void TraceReturn(int32_t rc);

    char name_[261];
    bool ok_ = true;
    int32_t failCode_ = ERR_NONE;
};

}  // namespace vela
