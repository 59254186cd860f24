// The installed backend: one pointer, written by Vela_Init and the real
// Vela_End under the init lock and read by every call.
#include <atomic>

#include "session/backend.h"

namespace vela {
namespace {

std::atomic<Backend *> installed{nullptr};

}  // namespace

void InstallBackend(Backend *backend) { installed.store(backend); }

Backend *InstalledBackend() { return installed.load(); }

Backend &TheBackend() { return *installed.load(); }

}  // namespace vela
