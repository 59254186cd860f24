// Answers for inner operations and hooks whose subsystem is not built yet,
// as the uninitialised library answers. Each is weak: the subsystem's own
// definition replaces it.
#include "api/inner.h"

#define VELA_DEFAULT __attribute__((weak))

namespace vela {

VELA_DEFAULT int32_t _Vela_SessionExec(uint32_t, VelaDataProc, uintptr_t) { return ERR_NOTINIT; }
VELA_DEFAULT int32_t _Vela_PlayToFile(const char *, const char *, int32_t, const VelaConfig *, uint32_t, VelaNotifyProc, uintptr_t) { return ERR_NOTINIT; }

}  // namespace vela

