/*
 * vela_window.h - windows and message queues of libVela_ML (included by
 * vela.h).
 *
 * Players report progress by posting WM_PLAYNOTIFY to a window. On Linux the
 * library issues the windows itself: a window belongs to the thread that
 * created it, and messages posted to it wait in that thread's queue until
 * the thread runs a message loop (Vela_GetMessage + Vela_DispatchMessage, or
 * Vela_PumpMessages), which calls the window's procedure. A thread with an
 * event loop of its own (poll, epoll, GLib) waits on Vela_GetMessageFd()
 * and pumps when it becomes readable.
 *
 * Every thread has one queue, created the first time any of these calls (or
 * a synchronous Vela_PlayPlay) needs it; it goes when the thread ends, and
 * so do the windows the thread owns.
 */
#ifndef VELA_VELA_WINDOW_H
#define VELA_VELA_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef VELA_API
#if defined(__GNUC__)
#define VELA_API __attribute__((visibility("default")))
#else
#define VELA_API
#endif
#endif

/* A window handle issued by Vela_CreateWindow; 0 is never a window. */
typedef uintptr_t VelaHwnd;

/* Message numbers the library itself uses. */
#define VELA_WM_QUIT 0x0012  /* ends a message loop: Vela_GetMessage returns 0 */
#define VELA_WM_TIMER 0x0113 /* a thread timer fired (library-internal timers) */

/* One message: the window it is for (0 for a thread message), its number
 * and two parameters. WM_PLAYNOTIFY: wParam = code, lParam = parameter. */
typedef struct VelaMsg {
    VelaHwnd hwnd;
    uint32_t message;
    uintptr_t wParam;
    uintptr_t lParam;
} VelaMsg;

/* Window procedure: called on the owning thread by Vela_DispatchMessage
 * with the message and the value given to Vela_CreateWindow. Its result is
 * handed back by Vela_DispatchMessage. */
typedef intptr_t (*VelaWndProc)(VelaHwnd hwnd, uint32_t message, uintptr_t wParam, uintptr_t lParam,
                                uintptr_t dwUserData);

/* Create a window owned by the calling thread; 0 on failure (no procedure,
 * or out of memory). */
VELA_API VelaHwnd Vela_CreateWindow(VelaWndProc lpfnWndProc, uintptr_t dwUserData);
/* Destroy a window (from any thread); messages still queued for it are
 * dropped. ERR_NONE (0), or ERR_INVALIDHWND (4) when it is not a window. */
VELA_API int32_t Vela_DestroyWindow(VelaHwnd hwnd);
/* Take the next message of the calling thread's queue, waiting at most
 * nTimeoutMs milliseconds (-1: no limit, 0: do not wait). 1 = a message in
 * *pMsg, 0 = a quit message, -1 = time-out (or pMsg cannot be written). */
VELA_API int32_t Vela_GetMessage(VelaMsg *pMsg, int32_t nTimeoutMs);
/* Run the procedure of the message's window (or of the calling thread's
 * timer for VELA_WM_TIMER) and return its result (cut to 32 bits); 0 when
 * there is none. */
VELA_API int32_t Vela_DispatchMessage(const VelaMsg *pMsg);
/* Wait at most nTimeoutMs (-1: no limit, 0: not at all) for a message, then
 * get and dispatch it and every message waiting behind it, due timers
 * included: the queue is empty afterwards, but for messages the procedures
 * posted meanwhile, which wait for the next call. A quit message stops the
 * pump and stays queued for Vela_GetMessage. Returns the number of messages
 * dispatched. */
VELA_API int32_t Vela_PumpMessages(int32_t nTimeoutMs);
/* A descriptor of the calling thread's queue, readable (POLLIN) while a
 * message waits; -1 on failure. Owned by the library: do not read or close
 * it. */
VELA_API int32_t Vela_GetMessageFd(void);

#ifdef __cplusplus
}
#endif

#endif /* VELA_VELA_WINDOW_H */
