// The window table. Handles count up from 1 and are never reused while the
// library is loaded, so a stale handle is refused instead of reaching
// another window.
#include "platform/window.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/thread_queue.h"

namespace vela {
namespace {

// Keeps one process-wide table from handles to window records and routes messages through it.
// Creation ties a window to the calling thread's queue, posting finds that queue by handle, and
// dispatching looks the procedure up again at delivery. The table lock is released before a queue
// method or a procedure is called, so a procedure may create, destroy or post to windows itself.
// Queues are held weakly, so a window does not keep its owner's queue alive.
struct Window {
    VelaWndProc proc;
    uintptr_t userData;
    std::weak_ptr<MessageQueue> owner;
    const MessageQueue *ownerKey;
};

struct WindowTable {
    std::mutex lock;
    std::unordered_map<VelaHwnd, Window> windows;
    VelaHwnd next = 1;
};

// Never destroyed: threads owning windows may end while the process exits.
WindowTable &Windows() {
    static WindowTable *t = new WindowTable;
    return *t;
}

// The queue owning window hwnd (null when that thread has ended); with
// erase the window leaves the table. False when there is no such window.
bool OwnerOf(VelaHwnd hwnd, bool erase, std::shared_ptr<MessageQueue> *owner) {
    WindowTable &t = Windows();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.windows.find(hwnd);
    if (it == t.windows.end()) return false;
    *owner = it->second.owner.lock();
    if (erase) t.windows.erase(it);
    return true;
}

}  // namespace

VelaHwnd CreateWindow(VelaWndProc proc, uintptr_t userData) {
    if (!proc) return 0;
    std::shared_ptr<MessageQueue> q = CurrentQueue();
    WindowTable &t = Windows();
    std::lock_guard<std::mutex> g(t.lock);
    const VelaHwnd h = t.next++;
    if (h == 0) return 0;  // the handle space is spent
    // The raw pointer is stored beside the weak one so that DestroyWindowsOf can match by address
    // even when the weak one can no longer be locked.
    t.windows.emplace(h, Window{proc, userData, q, q.get()});
    return h;
}

bool DestroyWindow(VelaHwnd hwnd) {
    std::shared_ptr<MessageQueue> owner;
    if (!OwnerOf(hwnd, true, &owner)) return false;
    if (owner) owner->DropWindow(hwnd);
    return true;
}

bool IsWindow(VelaHwnd hwnd) {
    if (hwnd == 0) return false;
    WindowTable &t = Windows();
    std::lock_guard<std::mutex> g(t.lock);
    return t.windows.count(hwnd) != 0;
}

bool PostMessage(VelaHwnd hwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam) {
    std::shared_ptr<MessageQueue> owner;
    if (!OwnerOf(hwnd, false, &owner)) return false;
    return owner && owner->Post(VelaMsg{hwnd, message, wParam, lParam});
}

intptr_t DispatchMessage(const VelaMsg &msg) {
    if (msg.hwnd == 0) {
        if (msg.message == VELA_WM_TIMER) CurrentQueue()->RunTimer(static_cast<uint32_t>(msg.wParam));
        return 0;
    }
    VelaWndProc proc = nullptr;
    uintptr_t userData = 0;
    {
        WindowTable &t = Windows();
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.windows.find(msg.hwnd);
        if (it == t.windows.end()) return 0;
        // Copied out because the entry may be erased as soon as the lock is released, even by the
        // procedure itself.
        proc = it->second.proc;
        userData = it->second.userData;
    }
    return proc(msg.hwnd, msg.message, msg.wParam, msg.lParam, userData);
}

int32_t DispatchWaiting(MessageQueue &q) { return DispatchWaiting(q, q.Waiting()); }

int32_t DispatchWaiting(MessageQueue &q, size_t n) {
    int32_t dispatched = 0;
    for (; n > 0; --n) {
        VelaMsg msg{};
        if (q.Get(&msg, 0, true) != MessageQueue::Got::kMessage) break;
        DispatchMessage(msg);
        ++dispatched;
    }
    return dispatched;
}

// Uses q only as an address to compare and, unlike DestroyWindow, does not drop messages from the
// queue.
void DestroyWindowsOf(const MessageQueue *q) {
    WindowTable &t = Windows();
    std::lock_guard<std::mutex> g(t.lock);
    for (auto it = t.windows.begin(); it != t.windows.end();) {
        if (it->second.ownerKey == q) {
            // erase returns the next valid iterator, so this branch must not advance again.
            it = t.windows.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vela
