// The exported window and message helpers: thin shells over the platform
// window table and the calling thread's queue. They are not traced: a
// message loop calls them for every message.
#include <vela/vela.h>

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
    auto q = CurrentQueue();
    VelaMsg msg{};
    if (q->Get(&msg, nTimeoutMs < 0 ? -1 : nTimeoutMs, true) != MessageQueue::Got::kMessage) return 0;
    // The time limit is for the wait: what waits behind the first message
    // is dispatched whatever the limit.
    const size_t behind = q->Waiting();
    DispatchMessage(msg);
    return 1 + DispatchWaiting(*q, behind);
}

int32_t Vela_GetMessageFd(void) { return CurrentQueue()->fd(); }
