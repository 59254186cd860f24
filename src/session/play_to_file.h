// Synthesis to a file: a whole text into a RIFF WAVE or headerless audio
// file, on the calling thread or a detached worker, with progress through
// an optional VelaNotifyProc.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// Vela_PlayToFile after the call frame. Checks in order: 2 (not
// initialised), 13 (format), 27 (delivery, content or file-format bits);
// then the session start's own code, 11 when the file cannot be created
// (or is neither a regular file nor a character device). Synchronous: the
// writer's result (0, 12 on a short write, 48 when the callback ended it,
// or the driver's code). Asynchronous: 0, or 3 / 22 when the worker cannot
// be started; the outcome arrives with NOTIFY_END. Every path that made the
// session stops it and closes the file before NOTIFY_END. The writer counts
// for Vela_End as work (runtime/workers.h) until it has left.
int32_t PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                   uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);
// The same on settings read once by the caller's frame: inForce is pConfig's
// copy, or the global record's when pConfig is null, so that the text check
// and the session agree on the code page.
int32_t PlayToFile(const char *pcszText, const char *pcszFileName, int32_t nFormat, const VelaConfig *pConfig,
                   const VelaConfig &inForce, uint32_t dwFlag, VelaNotifyProc lpfnCallback, uintptr_t dwUserData);

}  // namespace vela
