// The exported window and message helpers: thin shells over the platform
// window table and the calling thread's queue. They are not traced: a
// message loop calls them for every message.
#include <vela/vela.h>

#include <chrono>

#include "platform/probe.h"
#include "platform/thread_queue.h"
#include "platform/window.h"

using namespace vela;

VelaHwnd Vela_CreateWindow(VelaWndProc lpfnWndProc, uintptr_t dwUserData) {
    if (!ProbeCode(reinterpret_cast<const void *>(lpfnWndProc))) return 0;
    return CreateWindow(lpfnWndProc, dwUserData);
}

int32_t Vela_DestroyWindow(VelaHwnd hwnd) { return DestroyWindow(hwnd) ? ERR_NONE : ERR_INVALIDHWND; }

int32_t Vela_GetMessage(VelaMsg *pMsg, int32_t nTimeoutMs) {
    if (!ProbeWrite(pMsg, sizeof *pMsg)) return -1;
    switch (CurrentQueue()->Get(pMsg, nTimeoutMs < 0 ? -1 : nTimeoutMs)) {
    case MessageQueue::Got::kMessage: return 1;
    case MessageQueue::Got::kQuit: return 0;
    default: return -1;
    }
}

int32_t Vela_DispatchMessage(const VelaMsg *pMsg) {
    if (!ProbeRead(pMsg, sizeof *pMsg)) return 0;
    return static_cast<int32_t>(DispatchMessage(*pMsg));
}

int32_t Vela_PumpMessages(int32_t nTimeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(nTimeoutMs < 0 ? 0 : nTimeoutMs);
    auto q = CurrentQueue();
    int32_t dispatched = 0;
    int32_t wait = nTimeoutMs < 0 ? -1 : nTimeoutMs;
    for (;;) {
        VelaMsg msg{};
        if (q->Get(&msg, wait, true) != MessageQueue::Got::kMessage) break;
        DispatchMessage(msg);
        ++dispatched;
        // After the first message only what already waits is taken.
        wait = 0;
        if (nTimeoutMs >= 0 && Clock::now() >= deadline) break;
    }
    return dispatched;
}

int32_t Vela_GetMessageFd(void) { return CurrentQueue()->fd(); }
