// Windows issued by the library: a handle maps to a procedure, a user value
// and the queue of the thread that created it. Messages posted to a window
// wait in that queue; dispatching runs the procedure on the owner thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include <vela/vela_window.h>

namespace vela {

class MessageQueue;

// A window owned by the calling thread; 0 when proc is null.
VelaHwnd CreateWindow(VelaWndProc proc, uintptr_t userData);
// False when hwnd is not a window.
bool DestroyWindow(VelaHwnd hwnd);
// The window-table look-up.
bool IsWindow(VelaHwnd hwnd);
// Posts to the window's owner queue; false when hwnd is not a window.
bool PostMessage(VelaHwnd hwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam);
// Runs the procedure of the message's window, or the calling thread's timer
// procedure for a timer message. 0 when there is nothing to run.
intptr_t DispatchMessage(const VelaMsg &msg);
// Dispatches up to n messages waiting in q, the calling thread's queue
// (default: every one waiting now, due timers included). Messages the
// procedures post meanwhile wait for the next call, so that it always
// returns; a quit message stops it and stays queued. Returns the number
// dispatched.
int32_t DispatchWaiting(MessageQueue &q);
int32_t DispatchWaiting(MessageQueue &q, size_t n);
// Removes every window owned by a queue (its thread is ending).
void DestroyWindowsOf(const MessageQueue *q);

}  // namespace vela
