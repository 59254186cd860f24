// The exported Vela_ calls: each probes its pointer arguments, traces, and
// runs its inner operation (vela::inner) through the call frame. The entry
// and return trace lines ("Vela_Init (...)", "Vela_Init Return: 0") are
// written by call_frame.cpp.
#include <vela/vela.h>

#include "api/call_frame.h"
#include "runtime/runtime.h"
#include "api/inner.h"
#include "platform/probe.h"

using namespace vela;

namespace {

// Argument text helpers: pointers print as %p, 32-bit values as %lx.
inline unsigned long UL(uintptr_t v) { return static_cast<unsigned long>(v); }
// Converts typed pointers to the void pointer that %p requires in a variable argument list.
inline const void *P(const void *p) { return p; }
// Function pointers do not convert to void pointers implicitly, so they go through CodeAddress
// before being printed or probed.
template <typename Fn>
inline const void *FP(Fn fn) {
    return CodeAddress(fn);
}
// A probed string for the trace, bounded by its probe length.
inline const char *Shown(const Check &c, const char *s, const char *unreadable) {
    // The probe result is tested first, so a string that failed its probe is not read for the
    // trace. A null that passed an "IfGiven" probe prints as "(null)", which makes
    // Vela_Init(nullptr) trace as "Vela_Init ((null))".
    return c.ok ? (s ? s : "(null)") : unreadable;
}

constexpr size_t kPath = VELA_PATH_LEN;
// Serves both as the probe length for IDs passed in and as the room a caller of Vela_FindVoice
// must provide for the ID written out.
constexpr size_t kVoiceId = 40;

}  // namespace

// --- lifecycle and counters --------------------------------------------------

int32_t Vela_Init(const char *pcszLibPath) {
    // Null is allowed and is passed on to inner::Init. A path that fails the probe is traced as
    // its marker, and the call returns ERR_INVALIDPARAM without running inner::Init.
    Check path = CheckStringIfGiven(pcszLibPath, kPath, "<Invalid LibPath>");
    return Frame("Vela_Init", {path})
        .Entry("%.260s", Shown(path, pcszLibPath, path.marker))
        .Run(inner::Init, pcszLibPath);
}

// A Frame built without checks stays ok, so Run calls the inner operation unconditionally and its
// result is what gets traced and returned.
int32_t Vela_End(void) { return Frame("Vela_End").Entry().Run(inner::End); }

// The fixed text "in" stands where arguments would be, giving the entry line "Vela_ReConfig (in)".
int32_t Vela_ReConfig(void) { return Frame("Vela_ReConfig").Entry("in").Run(inner::ReConfig); }

int32_t Vela_GetCounters(uint32_t *pCounters) {
    return Frame("Vela_GetCounters")
        .Entry("pCounters: 0x%lx", UL(reinterpret_cast<uintptr_t>(pCounters)))
        .Run(inner::GetCounters, pCounters);
}

// The two load-balance calls ignore their arguments, write no trace lines and report 0 at once,
// whether or not the library is initialised.
int32_t Vela_LoadBalanceInit(uint32_t, uint32_t) { return 0; }
int32_t Vela_LoadBalanceEnd(void) { return 0; }

// --- settings ------------------------------------------------------------------

int32_t Vela_Set(const VelaConfig *pConfig) {
    // The probe covers the whole record because both the settings line and inner::Set work from
    // it. Null fails here, unlike in the calls where a configuration is optional.
    Check cfg = CheckRead(pConfig, sizeof(VelaConfig), "<Invalid Config Ptr>");
    return Frame("Vela_Set", {cfg})
        .Entry("pConfig: %p %s", P(pConfig), cfg.mark())
        .Settings(pConfig)
        .Run(inner::Set, pConfig);
}

int32_t Vela_Get(VelaConfig *pConfig) {
    // Needs a writable record, so null is refused. The marker is printed after the pointer when
    // the probe fails; otherwise mark() adds nothing.
    Check cfg = CheckWrite(pConfig, sizeof(VelaConfig), "<Invalid Config Ptr>");
    return Frame("Vela_Get", {cfg}).Entry("pConfig: %p %s", P(pConfig), cfg.mark()).Run(inner::Get, pConfig);
}

int32_t Vela_SetParam(int32_t nParam, uintptr_t dwValue) {
    // dwValue is pointer-sized, and UL casts it to the type %lx expects. No probe is made, so
    // interpreting the value is left to inner::SetParam.
    return Frame("Vela_SetParam")
        .Entry("nParam: %d, dwValue: %lx", nParam, UL(dwValue))
        .Run(inner::SetParam, nParam, dwValue);
}

int32_t Vela_GetParam(int32_t nParam, uint32_t *pdwValue) {
    return Frame("Vela_GetParam")
        .Entry("nParam: %d, pdwValue: %p", nParam, P(pdwValue))
        .Run(inner::GetParam, nParam, pdwValue);
}

// --- catalogue -------------------------------------------------------------------

int32_t Vela_GetVoiceCount(void) { return Frame("Vela_GetVoiceCount").Entry().Run(inner::GetVoiceCount); }
int32_t Vela_GetLangCount(void) { return Frame("Vela_GetLangCount").Entry().Run(inner::GetLangCount); }
int32_t Vela_GetDomainCount(void) { return Frame("Vela_GetDomainCount").Entry().Run(inner::GetDomainCount); }

int32_t Vela_GetVoiceAttribute(int32_t nIndex, VelaVoiceAttribute *pAttribute) {
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Ptr>");
    // CheckThat carries an empty marker, so a negative index shows in the trace just as its
    // printed number. Because checks run before the inner operation, index -1 gives
    // ERR_INVALIDPARAM even before Vela_Init, where a valid call would give ERR_NOTINIT.
    return Frame("Vela_GetVoiceAttribute", {attr, CheckThat(nIndex >= 0)})
        .Entry("nIndex: %d, pAttribute: %p %s", nIndex, P(pAttribute), attr.mark())
        .Run(inner::GetVoiceAttribute, nIndex, pAttribute);
}

int32_t Vela_GetVoiceAttributeByID(const char *pszVoiceID, VelaVoiceAttribute *pAttribute) {
    // The ID is probed and printed with the same limit of 40 characters, so the trace does not
    // read past what was probed.
    Check id = CheckString(pszVoiceID, kVoiceId, "<invalid>");
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Ptr>");
    return Frame("Vela_GetVoiceAttributeByID", {id, attr})
        .Entry("pszVoiceID: %.40s, pAttribute: %p %s", Shown(id, pszVoiceID, id.marker), P(pAttribute), attr.mark())
        .Run(inner::GetVoiceAttributeByID, pszVoiceID, pAttribute);
}

int32_t Vela_IsVoiceSupported(const char *pszVoiceID) {
    Check id = CheckString(pszVoiceID, kVoiceId, "<Invalid>");
    // The Frame is a named object here so that its state can be tested between the entry line and
    // Run. Run would return ERR_INVALIDPARAM after a failed probe, while this call answers with 0
    // or 1.
    Frame f("Vela_IsVoiceSupported", {id});
    f.Entry("pszVoiceID: %.40s", Shown(id, pszVoiceID, id.marker));
    // An unreadable ID is simply not supported: 0, and no return line.
    if (!f.ok()) return 0;
    return f.Run(inner::IsVoiceSupported, pszVoiceID);
}

int32_t Vela_FindVoice(int32_t nLanguage, int32_t nGender, int32_t nAge, const char *szName, int32_t nDomain,
                       char *pszVoiceID, uint16_t *pwMatchFlag) {
    // The name is read by the search and printed here, so it must be
    // readable when given.
    Check name = CheckStringIfGiven(szName, kProbeAll, "<Invalid>");
    // Null passes this probe and is refused later by inner::FindVoice, which tests for
    // initialisation first. A null pszVoiceID before Vela_Init therefore gives ERR_NOTINIT, but a
    // non-null pointer that cannot be written gives ERR_INVALIDPARAM.
    Check id = CheckWriteIfGiven(pszVoiceID, kVoiceId, "<Invalid>");
    // The match level is optional: with null, inner::FindVoice does not store it.
    Check flag = CheckWriteIfGiven(pwMatchFlag, sizeof *pwMatchFlag, "<Invalid>");
    return Frame("Vela_FindVoice", {name, id, flag})
        .Entry(
            "nLanguage: %d, nGender: %d, nAge: %d, szName: %.260s, nDomain: %d, pszVoiceID: %p %s, "
            "pwMatchFlag: %p %s",
            nLanguage, nGender, nAge, Shown(name, szName, name.marker), nDomain, P(pszVoiceID), id.mark(),
            P(pwMatchFlag), flag.mark())
        .Run(inner::FindVoice, nLanguage, nGender, nAge, szName, nDomain, pszVoiceID, pwMatchFlag);
}

int32_t Vela_GetLangAttribute(int32_t nIndex, VelaLanguageAttribute *pAttribute) {
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Attr Ptr>");
    // The index has no check of its own here. Locally, a negative one passes the frame and is
    // turned into ERR_INVALIDPARAM by FillFrom, so before Vela_Init the result is ERR_NOTINIT.
    return Frame("Vela_GetLangAttribute", {attr})
        .Entry("nIndex: %d, pAttribute: %p %s", nIndex, P(pAttribute), attr.mark())
        .Run(inner::GetLangAttribute, nIndex, pAttribute);
}

int32_t Vela_GetLangAttributeByValue(int32_t nValue, VelaLanguageAttribute *pAttribute) {
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Attr Ptr>");
    return Frame("Vela_GetLangAttributeByValue", {attr})
        .Entry("nValue: %d, pAttribute: %p %s", nValue, P(pAttribute), attr.mark())
        .Run(inner::GetLangAttributeByValue, nValue, pAttribute);
}

int32_t Vela_GetDomainAttribute(int32_t nIndex, VelaDomainAttribute *pAttribute) {
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Domain Ptr>");
    return Frame("Vela_GetDomainAttribute", {attr})
        .Entry("nIndex: %d, pAttribute: %p %s", nIndex, P(pAttribute), attr.mark())
        .Run(inner::GetDomainAttribute, nIndex, pAttribute);
}

int32_t Vela_GetDomainAttributeByValue(int32_t nValue, VelaDomainAttribute *pAttribute) {
    Check attr = CheckWrite(pAttribute, sizeof *pAttribute, "<Invalid Domain Ptr>");
    return Frame("Vela_GetDomainAttributeByValue", {attr})
        .Entry("nValue: %d, pAttribute: %p %s", nValue, P(pAttribute), attr.mark())
        .Run(inner::GetDomainAttributeByValue, nValue, pAttribute);
}

int32_t Vela_PreLoad(const char *pszVoiceID) {
    // Null fails this form of the probe, so inner::PreLoad runs only with a readable ID.
    Check id = CheckString(pszVoiceID, kVoiceId, "<Invalid>");
    return Frame("Vela_PreLoad", {id})
        .Entry("pszVoiceID: %.40s", Shown(id, pszVoiceID, id.marker))
        .Run(inner::PreLoad, pszVoiceID);
}

// --- sessions ----------------------------------------------------------------------

int32_t Vela_SessionStart(const char *pcszText, uint32_t *pdwSessionID, int32_t nFormat, const VelaConfig *pConfig,
                          uint32_t dwFlag, int32_t *pnBitsPerSample, int32_t *pnSamplesPerSec) {
    // This probe has to come first: CallSettings may copy pConfig only if it passed, and the code
    // page from that copy decides how the text is probed.
    Check cfg = CheckReadIfGiven(pConfig, sizeof *pConfig, "<Invalid Config Ptr>");
    // Read once: the text is measured and the session started in one code
    // page, whatever Vela_Set does meanwhile.
    const VelaConfig inForce = CallSettings(pConfig, cfg);
    // Needs the code page because a byte probe would stop too early on UTF-16. "Hi" in
    // little-endian form is 48 00 69 00 00 00, where the second byte is already zero although the
    // text ends at the last pair.
    Check text = CheckCallerText(pcszText, dwFlag, inForce.nCodePage, "<Invalid Text Ptr>");
    Check sid = CheckWrite(pdwSessionID, sizeof *pdwSessionID, "<Invalid Sesssion Ptr>");
    Check bps = CheckWrite(pnBitsPerSample, sizeof *pnBitsPerSample, "<Invalid bps Ptr>");
    Check sps = CheckWrite(pnSamplesPerSec, sizeof *pnSamplesPerSec, "<Invalid sps Ptr>");
    // The order of the list differs from the order of probing. That has no effect on the result,
    // since all five checks fail with ERR_INVALIDPARAM.
    return Frame("Vela_SessionStart", {text, sid, cfg, bps, sps})
        .Entry(
            "pcszText: %p %s, pdwSessionID: %p %s, nFormat: %x, pConfig: %p %s, dwFlag: %lx, "
            "pnBitsPerSample: %p %s, pnSamplesPerSec: %p %s",
            P(pcszText), text.mark(), P(pdwSessionID), sid.mark(), static_cast<unsigned>(nFormat), P(pConfig),
            cfg.mark(), UL(dwFlag), P(pnBitsPerSample), bps.mark(), P(pnSamplesPerSec), sps.mark())
        .Text(pcszText, inForce.nCodePage)
        .Settings(pConfig)
        .Run(inner::SessionStartIn, pcszText, pdwSessionID, nFormat, pConfig, inForce, dwFlag, pnBitsPerSample,
             pnSamplesPerSec);
}

int32_t Vela_SessionGetData(uint32_t dwSessionID, int32_t nBufIndex, void **ppVoiceData, uint32_t *pdwLen,
                            int32_t nReserveLen, InsertInfo **ppInsertInfo, int32_t *pnInsertInfo) {
    // The pointers are traced by address and passed on without a probe, so the result code comes
    // from inner::SessionGetData alone.
    return Frame("Vela_SessionGetData")
        .Entry(
            "dwSessionID: %lx, nBufIndex: %d, ppVoiceData: %p, pdwLen: %p, nReserveLen: %d, ppInsertInfo: %p, "
            "pnInsertInfo: %p",
            UL(dwSessionID), nBufIndex, P(ppVoiceData), P(pdwLen), nReserveLen, P(ppInsertInfo), P(pnInsertInfo))
        .Run(inner::SessionGetData, dwSessionID, nBufIndex, ppVoiceData, pdwLen, nReserveLen, ppInsertInfo,
             pnInsertInfo);
}

int32_t Vela_SessionStop(uint32_t dwSessionID) {
    return Frame("Vela_SessionStop").Entry("dwSessionID: %lx", UL(dwSessionID)).Run(inner::SessionStop, dwSessionID);
}

int32_t Vela_SessionGetReadBytes(uint32_t dwSessionID, uint32_t *pdwBytes) {
    // The counter is this call's one output, so null is refused along with an unwritable address.
    Check bytes = CheckWrite(pdwBytes, sizeof *pdwBytes, "<Invalid Ptr>");
    return Frame("Vela_SessionGetReadBytes", {bytes})
        .Entry("dwSessionID: %lx, pdwBytes: %p %s", UL(dwSessionID), P(pdwBytes), bytes.mark())
        .Run(inner::SessionGetReadBytes, dwSessionID, pdwBytes);
}

int32_t Vela_SessionExec(uint32_t dwSessionID, VelaDataProc lpfnDataCallback, uintptr_t dwUserData) {
    // The callback is required here: CheckCode fails on null, whereas Vela_PlayToFile and the
    // SetPlay calls accept a missing one.
    Check fn = CheckCode(FP(lpfnDataCallback), "Invalid Func Ptr");
    return Frame("Vela_SessionExec", {fn})
        .Entry("dwSessionID: %lx, lpfnDataCallback: %p %s, dwUserData: 0x%lx", UL(dwSessionID), FP(lpfnDataCallback),
               fn.mark(), UL(dwUserData))
        .Run(inner::SessionExec, dwSessionID, lpfnDataCallback, dwUserData);
}

int32_t Vela_PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                        uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    // Follows the same order as Vela_SessionStart: probe the configuration, copy the settings in
    // force, then probe the text in their code page.
    Check cfg = CheckReadIfGiven(pConfig, sizeof *pConfig, "<Invalid Config Ptr>");
    const VelaConfig inForce = CallSettings(pConfig, cfg);
    Check text = CheckCallerText(pcszText, dwFlag, inForce.nCodePage, "<Invalid String Ptr>");
    // The file name is a byte string whatever the text's code page is, and its probe is bounded by
    // VELA_PATH_LEN.
    Check file = CheckString(pcszFileName, kPath, "<Invalid String Ptr>");
    Check fn = CheckCodeIfGiven(FP(lpfnCallback), "<Invalid Func Ptr>");
    // Settings is given pConfig and not inForce because a null pointer is how it knows to label
    // the line as the global record. The inner operation receives both, with inForce passed by
    // value.
    return Frame("Vela_PlayToFile", {text, file, cfg, fn})
        .Entry(
            "pcszText: %p %s, pcszFileName: %p %s, nFormat: %d, pConfig: %p %s, dwFlag: 0x%lx, "
            "lpfnCallback: %p %s, dwUserData: %lx",
            P(pcszText), text.mark(), P(pcszFileName), file.mark(), nFormat, P(pConfig), cfg.mark(), UL(dwFlag),
            FP(lpfnCallback), fn.mark(), UL(dwUserData))
        .Text(pcszText, inForce.nCodePage)
        .Settings(pConfig)
        .Run(inner::PlayToFileIn, pcszText, pcszFileName, nFormat, pConfig, inForce, dwFlag, lpfnCallback, dwUserData);
}

// --- players -------------------------------------------------------------------------

uint32_t Vela_PlayCreate(void) { return inner::PlayCreate(); }
// Destroying a player and asking for a status go straight to the inner operation, so they leave no
// entry or return line in the trace.
int32_t Vela_PlayDestroy(uint32_t hPlay) { return inner::PlayDestroy(hPlay); }
int32_t Vela_PlayGetStatus(uint32_t hPlay) { return inner::PlayGetStatus(hPlay); }
int32_t Vela_GetStatus(void) { return inner::GetStatus(); }

namespace {
// The shared frame of Vela_PlaySetPlay and Vela_SetPlay: a bad window
// handle is reported (ERR_INVALIDHWND) before the callback is looked at.
Frame SetPlayFrame(const char *name, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                   uintptr_t dwUserData) {
    // Handle 0 means that no window is wanted and passes. Any other value must be a window at this
    // moment.
    Check wnd = CheckWindowIfGiven(hwnd, "<Invalid Hwnd>");
    Check fn = CheckCodeIfGiven(FP(lpfnCallback), "<Invalid Func Ptr>");
    Frame f(name, {wnd, fn});
    f.Entry("uDeviceID: 0x%lx, hwnd: 0x%lx %s, lpfnCallback: %p %s, dwUserData %lx", UL(uDeviceID), UL(hwnd),
            wnd.mark(), FP(lpfnCallback), fn.mark(), UL(dwUserData));
    // Returning by value is fine because Frame holds the name in its own array and keeps no
    // pointer to the checks, which end with this function.
    return f;
}
}  // namespace

int32_t Vela_PlaySetPlay(uint32_t hPlay, uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback,
                         uintptr_t dwUserData) {
    // The entry line is written inside SetPlayFrame before Run starts. The shared format has no
    // place for hPlay, so the trace shows the device but not the player.
    return SetPlayFrame("Vela_PlaySetPlay", uDeviceID, hwnd, lpfnCallback, dwUserData)
        .Run(inner::PlaySetPlay, hPlay, uDeviceID, hwnd, lpfnCallback, dwUserData);
}

int32_t Vela_SetPlay(uint32_t uDeviceID, VelaHwnd hwnd, VelaNotifyProc lpfnCallback, uintptr_t dwUserData) {
    return SetPlayFrame("Vela_SetPlay", uDeviceID, hwnd, lpfnCallback, dwUserData)
        .Run(inner::SetPlay, uDeviceID, hwnd, lpfnCallback, dwUserData);
}

int32_t Vela_PlayPlay(uint32_t hPlay, const char *pcszText, uint32_t dwFlag) {
    // There is no configuration parameter, so the global code page applies. Reading it once keeps
    // the probe and the logged text in agreement if the global record changes in between.
    const int32_t codePage = GlobalConfig().nCodePage;
    Check text = CheckCallerText(pcszText, dwFlag, codePage, "<Invalid String Ptr>");
    return Frame("Vela_PlayPlay", {text})
        .Entry("pcszText %p %s, dwFlag: 0x%lx", P(pcszText), text.mark(), UL(dwFlag))
        .Text(pcszText, codePage)
        .Run(inner::PlayPlay, hPlay, pcszText, dwFlag);
}

int32_t Vela_Play(const char *pcszText, uint32_t dwFlag) {
    // Same steps as Vela_PlayPlay, but without a player handle; the text is still probed before it
    // is logged or played.
    const int32_t codePage = GlobalConfig().nCodePage;
    Check text = CheckCallerText(pcszText, dwFlag, codePage, "<Invalid String Ptr>");
    return Frame("Vela_Play", {text})
        .Entry("pcszText %p %s, dwFlag: 0x%lx", P(pcszText), text.mark(), UL(dwFlag))
        .Text(pcszText, codePage)
        .Run(inner::Play, pcszText, dwFlag);
}

// The three calls with a handle trace "()" and hand hPlay on unprobed, since it is a number and
// not a pointer.
int32_t Vela_PlayStop(uint32_t hPlay) { return Frame("Vela_PlayStop").Entry().Run(inner::PlayStop, hPlay); }
int32_t Vela_PlayPause(uint32_t hPlay) { return Frame("Vela_PlayPause").Entry().Run(inner::PlayPause, hPlay); }
int32_t Vela_PlayResume(uint32_t hPlay) { return Frame("Vela_PlayResume").Entry().Run(inner::PlayResume, hPlay); }
int32_t Vela_Stop(void) { return Frame("Vela_Stop").Entry().Run(inner::Stop); }
int32_t Vela_Pause(void) { return Frame("Vela_Pause").Entry().Run(inner::Pause); }
int32_t Vela_Resume(void) { return Frame("Vela_Resume").Entry().Run(inner::Resume); }
