// The load state tables behind loaded_engines.h, the voice lock, and the
// start and end of that state (engine.h: CreateVoiceLock, DestroyVoiceLock,
// UnloadEngines).
#include "engine/loaded_engines.h"

#include <dlfcn.h>

#include <vector>

#include "catalogue/catalogue.h"
#include "engine/engine.h"

namespace vela {
namespace {

struct LoadState {
    std::mutex lock;                    // the voice lock
    std::vector<LoadedEngine> engines;  // by catalogue engine index
    std::vector<int32_t> voiceLoads;    // by catalogue voice index
};

// Never destroyed: voice releases may still run while the process ends.
LoadState &State() {
    static LoadState *state = new LoadState;
    return *state;
}

template <typename T>
T *At(std::vector<T> &table, int32_t index, size_t catalogueSize) {
    if (table.size() < catalogueSize) table.resize(catalogueSize);
    return &table[static_cast<size_t>(index)];
}

}  // namespace

std::mutex &VoiceLock() { return State().lock; }

LoadedEngine *LoadedEngineAt(int32_t nEngineIndex) {
    const Catalogue &cat = TheCatalogue();
    if (!EngineAt(cat, nEngineIndex)) return nullptr;
    return At(State().engines, nEngineIndex, cat.engines.size());
}

int32_t *VoiceLoadCountAt(int32_t nVoiceIndex) {
    const Catalogue &cat = TheCatalogue();
    if (nVoiceIndex < 0 || static_cast<size_t>(nVoiceIndex) >= cat.voices.size()) return nullptr;
    return At(State().voiceLoads, nVoiceIndex, cat.voices.size());
}

void ForgetLibrary(LoadedEngine &e) {
    if (e.bStarted && e.calls.pfnEnd()) e.calls.pfnEnd()();
    if (e.hLibrary) dlclose(e.hLibrary);
    e = LoadedEngine();
}

LoadedEngine LoadedEngineState(int32_t nEngineIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    const LoadedEngine *e = LoadedEngineAt(nEngineIndex);
    return e ? *e : LoadedEngine();
}

int32_t VoiceLoadCount(int32_t nVoiceIndex) {
    std::lock_guard<std::mutex> g(VoiceLock());
    const int32_t *n = VoiceLoadCountAt(nVoiceIndex);
    return n ? *n : 0;
}

void CreateVoiceLock() { VoiceLock(); }

void DestroyVoiceLock() {
    // The mutex outlives the catalogue on purpose (see State); the state it
    // guards goes, so that the next catalogue starts with nothing loaded.
    std::lock_guard<std::mutex> g(VoiceLock());
    LoadState &state = State();
    for (LoadedEngine &e : state.engines) ForgetLibrary(e);
    state.engines.clear();
    state.voiceLoads.clear();
}

void UnloadEngines() {
    std::lock_guard<std::mutex> g(VoiceLock());
    for (LoadedEngine &e : State().engines) ForgetLibrary(e);
}

}  // namespace vela
