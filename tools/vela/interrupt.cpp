// The signal watcher: sigwait in a thread of its own.
#include "interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include <vela/vela.h>

namespace vela_tool {
namespace {

// SIGUSR2 is only the watcher's own quit call.
constexpr int kQuitSignal = SIGUSR2;

std::atomic<int> g_signal{0};
std::atomic<void (*)()> g_lastWords{nullptr};
std::mutex g_playerLock;
uint32_t g_player = 0;  // under g_playerLock
pthread_t g_thread;
bool g_running = false;

sigset_t g_watched;

// A signal the process was started with ignored (a background job's
// SIGINT, nohup) stays ignored.
bool Ignored(int sig) {
    struct sigaction old;
    return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM})
        if (!Ignored(sig)) sigaddset(&set, sig);
    sigaddset(&set, kQuitSignal);
    return set;
}

void *Watch(void *) {
    for (;;) {
        int sig = 0;
        if (sigwait(&g_watched, &sig) != 0) continue;
        if (sig == kQuitSignal) return nullptr;
        int expected = 0;
        if (!g_signal.compare_exchange_strong(expected, sig)) {
            if (void (*f)() = g_lastWords.load()) f();
            _exit(128 + expected);
        }
        std::lock_guard<std::mutex> g(g_playerLock);
        if (g_player) Vela_PlayStop(g_player);
    }
}

}  // namespace

InterruptWatch::InterruptWatch() {
    g_watched = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &g_watched, nullptr);
    g_running = pthread_create(&g_thread, nullptr, Watch, nullptr) == 0;
}

InterruptWatch::~InterruptWatch() {
    if (!g_running) return;
    pthread_kill(g_thread, kQuitSignal);
    pthread_join(g_thread, nullptr);
    g_running = false;
}

int StopSignal() { return g_signal.load(); }

void SetPlayerToStop(uint32_t player) {
    std::lock_guard<std::mutex> g(g_playerLock);
    g_player = player;
    // A signal that came before the player existed stops it at once.
    if (player && g_signal.load()) Vela_PlayStop(player);
}

void SetLastWords(void (*lastWords)()) { g_lastWords.store(lastWords); }

}  // namespace vela_tool
