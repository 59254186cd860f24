// Library load: the log writer is set up from Vela.cfg before any exported
// call runs, so that tracing works before Vela_Init.
#include "config/vela_cfg.h"
#include "log/log_message.h"

namespace vela {
namespace {

__attribute__((constructor)) void OnLibraryLoad() {
    LogWriter &w = LibraryLog();
    if (w.bInitialised != 1) LogInit(&w);
    SetUpLogAtLoad();
}

}  // namespace
}  // namespace vela
