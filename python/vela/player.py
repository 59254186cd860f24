"""Speaking on the sound card: Player, with its progress as events."""
from __future__ import annotations

import os
import select
import sys
import threading
import time
import traceback
import ctypes
from ctypes import byref
from dataclasses import dataclass
from typing import Callable, List, Optional

from ._native import NotifyProc, VelaMsg, WndProc
from ._text import Text
from .errors import CODES, ERR_ABORTED, ERR_NONE, VelaError, check
from .library import (CP_UTF8, PARAM_CODEPAGE, PARAM_PITCH, PARAM_SPEED, PARAM_TAGMODE, PARAM_VOICEID,
                      PARAM_VOLUME, Library)

NOTIFY_BEGIN, NOTIFY_END, NOTIFY_SENTEND, NOTIFY_SENTBEGIN, NOTIFY_INFO0, NOTIFY_INFO1 = 0, 1, 2, 3, 4, 5
PLAYMODE_ASYNC = 0x1000
PLAYSTATUS = {0: "none", 1: "playing", 2: "paused", 3: "idle"}
DEFAULT_DEVICE = 0xFFFFFFFF

# The play calls read the global settings record: what one play sets there
# and the start of its playback go together.
_settings_lock = threading.Lock()
# The player whose callback the current thread is running.
_in_callback = threading.local()


@dataclass(frozen=True)
class PlayerEvent:
    """Progress of a playback.

    ``kind``: "begin", "sentence_begin", "sentence_end", "word", "mark" or
    "end". ``index`` is a str index in the text played (for "begin" the
    text's length, for sentences the position reached, for words the word
    start, for marks the mark name), ``byte_offset`` the same in the UTF-8
    text; ``name`` the word's text or the mark's name; ``result`` the
    error code a playback ended with ("end" only).
    """
    kind: str
    index: int = 0
    byte_offset: int = 0
    name: str = ""
    result: int = 0


class _MessageThread:
    """A thread that owns one window and serves its message queue.

    A player reports words and marks as the sound card reaches them only
    when it has a window as well as a callback; the window's messages are
    dropped here (the callback carries the same news)."""

    def __init__(self, c):
        self._c = c
        self._users = 0
        self._lock = threading.Lock()
        self._thread: Optional[threading.Thread] = None
        self.hwnd = 0
        self._proc = WndProc(lambda hwnd, msg, wparam, lparam, user: 0)

    def acquire(self) -> int:
        with self._lock:
            if self._thread is None:
                ready = threading.Event()
                self._wake_r, self._wake_w = os.pipe()
                self._thread = threading.Thread(target=self._run, args=(ready,), name="vela-messages", daemon=True)
                self._thread.start()
                ready.wait()
                if not self.hwnd:
                    self._join()
                    raise VelaError(CODES["ERR_MEMORY"], "Vela_CreateWindow")
            self._users += 1
            return self.hwnd

    def release(self) -> None:
        with self._lock:
            self._users -= 1
            if self._users == 0 and self._thread is not None:
                self._join()

    def _join(self) -> None:
        os.write(self._wake_w, b"x")
        assert self._thread is not None
        self._thread.join()
        os.close(self._wake_r)
        os.close(self._wake_w)
        self._thread = None
        self.hwnd = 0

    def _run(self, ready: threading.Event) -> None:
        c = self._c
        self.hwnd = c.Vela_CreateWindow(self._proc, 0) or 0
        fd = c.Vela_GetMessageFd()
        ready.set()
        if not self.hwnd:
            return
        try:
            while True:
                r, _, _ = select.select([fd, self._wake_r], [], [])
                if self._wake_r in r:
                    break
                c.Vela_PumpMessages(0)
        finally:
            c.Vela_DestroyWindow(self.hwnd)
            # Whatever is still queued is dropped with the thread's queue.
            msg = VelaMsg()
            while c.Vela_GetMessage(byref(msg), 0) == 1:
                pass


_message_threads = {}
_message_threads_lock = threading.Lock()


def _message_thread(c) -> _MessageThread:
    with _message_threads_lock:
        t = _message_threads.get(id(c))
        if t is None:
            t = _message_threads[id(c)] = _MessageThread(c)
        return t


class _Playback:
    """The state of one playback: its text and the sorting of the
    insert-info reports.

    A player with a window and a callback reports each word twice: at once
    when its block is queued (with the read position as parameter) and
    again, with the word's offset, when the sound card reaches it; marks
    come only when reached. All of one block's immediate reports come
    before any of its timed ones, the timed reports of a block are all out
    before a position change or the next block's immediate reports, and
    timed word offsets grow. So an INFO0 is immediate when no immediate
    report waits for its timed twin, when its parameter is not beyond the
    last word reported, or when it carries the read position while no
    timed report of the burst has come yet, unless it comes well after the
    burst (an immediate burst is one run of calls, a timed report waits for
    the sound card). Plain text is sent with one leading space so that no
    word starts at the first read position, 0.
    """

    # Longer than any pause inside one run of immediate reports, shorter
    # than the wait for the sound card before a timed one.
    BURST_GAP = 0.02

    def __init__(self, text: Text, shift: int):
        self.text = text
        self.shift = shift  # bytes sent ahead of the caller's text
        self.read = 0
        self.waiting = 0  # immediate reports whose timed twin has not come
        self.burst = False  # only immediate reports since the last burst began
        self.last_word = -1
        self.last_time = 0.0

    def sort_info0(self, param: int) -> bool:
        """True when this INFO0 is a timed report of a word."""
        now = time.monotonic()
        gap, self.last_time = now - self.last_time, now
        immediate = (self.waiting == 0 or param <= self.last_word or
                     (self.burst and param == self.read and gap < self.BURST_GAP))
        if immediate:
            self.waiting += 1
            self.burst = True
            return False
        self.waiting = max(0, self.waiting - 1)
        self.burst = False
        self.last_word = param
        return True

    def position_moved(self, position: int) -> None:
        """Called when every timed report before it is out."""
        self.read = position
        self.waiting = 0
        self.burst = False

    def offset(self, param: int) -> int:
        """A byte offset in the caller's text from one in the text sent."""
        return max(0, param - self.shift)


class Player:
    """A player on the sound card (``Vela_PlayCreate``).

    ``device``: None for the default device (``$VELA_AUDIO_DEVICE``, else
    ``AudioDevice`` of ``Vela.cfg``, else ALSA's default; ``null`` and
    ``capture:/path.wav`` name devices for hosts without sound) or n for
    the n-th ALSA output device. ``on_event`` is called with a PlayerEvent
    for each step of a playback, on the library's playback thread; an
    exception in it is printed and the playback goes on.

    The play calls use the library's global settings: play() stores its
    voice, levels, markup and UTF-8 in them first.
    """

    def __init__(self, library: Library, device: Optional[int] = None,
                 on_event: Optional[Callable[[PlayerEvent], None]] = None):
        library._need_open("Vela_PlayCreate")
        self._library = library
        self._c = library._c
        self.on_event = on_event
        self.result: Optional[int] = None
        self.stopped = False
        self._done = threading.Event()
        self._done.set()
        self._playback: Optional[_Playback] = None
        self._lock = threading.Lock()
        self._play_lock = threading.Lock()
        self._messages = _message_thread(self._c)
        # Kept for as long as the player lives: the library calls it.
        self._callback = NotifyProc(self._notify)
        self._handle = 0
        if device is None:
            device = DEFAULT_DEVICE
        if isinstance(device, bool) or not isinstance(device, int) or not 0 <= device <= 0xFFFFFFFF:
            raise VelaError(CODES["ERR_INVALIDPARAM"], "Vela_PlaySetPlay",
                            f"not a device number: {device!r} (device names such as null are chosen by "
                            "$VELA_AUDIO_DEVICE or AudioDevice in Vela.cfg for the default device, None)")
        hwnd = self._messages.acquire()
        handle = self._c.Vela_PlayCreate()
        if not handle:
            self._messages.release()
            raise VelaError(CODES["ERR_NOTINIT"], "Vela_PlayCreate")
        self._handle = handle
        try:
            check(self._c.Vela_PlaySetPlay(handle, device, hwnd, self._callback, 0), "Vela_PlaySetPlay")
        except VelaError:
            self.close()
            raise

    # --- playing -------------------------------------------------------------
    def play(self, text: str, wait: bool = False, interrupt: bool = False, voice=None,
             pitch: Optional[int] = None, speed: Optional[int] = None, volume: Optional[int] = None,
             ssml: Optional[bool] = None, markup: Optional[str] = None) -> None:
        """Starts speaking ``text``; with ``wait=True`` returns when it is
        done (VelaError if it failed). A player that is playing refuses
        (ERR_PLAYSTATE) unless ``interrupt=True`` stops it first."""
        self._need_handle("Vela_PlayPlay")
        t = Text(text, "Vela_PlayPlay")
        cfg = self._library.settings(voice, pitch, speed, volume, ssml, markup, call="Vela_PlayPlay")
        # Markup must begin where it begins; other text gets a leading
        # space (see _Playback).
        sent = t.data if cfg.nTagMode in (2, 4) or t.text.lstrip().startswith("<") else b" " + t.data
        c = self._c
        with self._play_lock:
            if interrupt:
                self.stop()
            elif not self._done.is_set():
                raise VelaError(CODES["ERR_PLAYSTATE"], "Vela_PlayPlay", "the player is playing")
            self._wait_idle(time.monotonic() + 10)
            with _settings_lock:
                for param, value in ((PARAM_CODEPAGE, CP_UTF8), (PARAM_PITCH, cfg.nPitch),
                                     (PARAM_SPEED, cfg.nSpeed), (PARAM_VOLUME, cfg.nVolume),
                                     (PARAM_TAGMODE, cfg.nTagMode)):
                    check(c.Vela_SetParam(param, value), "Vela_SetParam")
                voice_id = ctypes.create_string_buffer(bytes(cfg.VoiceID), 40)
                check(c.Vela_SetParam(PARAM_VOICEID, ctypes.addressof(voice_id)), "Vela_SetParam")
                # The previous playback has ended (its last report is out),
                # so its callback no longer reads this state.
                with self._lock:
                    self._playback = _Playback(t, len(sent) - len(t.data))
                    self.result, self.stopped = None, False
                    self._done.clear()
                # Not under self._lock: the playback thread takes it.
                rc = c.Vela_PlayPlay(self._handle, sent, PLAYMODE_ASYNC)
            if rc != ERR_NONE:
                with self._lock:
                    self.result = rc
                    self._done.set()
                raise VelaError(rc, "Vela_PlayPlay")
        if wait:
            self.wait()

    def _wait_idle(self, deadline: Optional[float] = None) -> bool:
        # After its last report a playback still winds down for a moment
        # before the player is idle again.
        if getattr(_in_callback, "player", None) is self:
            return True  # the playback thread itself: it winds down after this
        while self.playing:
            if deadline is not None and time.monotonic() >= deadline:
                return False
            time.sleep(0.001)
        return True

    def wait(self, timeout: Optional[float] = None) -> bool:
        """Waits until the playback has ended (or was stopped) and the
        player is idle. Returns False on a time-out; raises VelaError when
        the playback ended with an error."""
        deadline = None if timeout is None else time.monotonic() + timeout
        if not self._done.wait(timeout) or not self._wait_idle(deadline):
            return False
        if self.result not in (None, ERR_NONE, ERR_ABORTED):
            raise VelaError(self.result, "Vela_PlayPlay")
        return True

    def stop(self) -> None:
        """Stops the playback (from any thread); it has ended when this
        returns. Nothing happens when the player is idle."""
        self._need_handle("Vela_PlayStop")
        rc = self._c.Vela_PlayStop(self._handle)
        if rc == ERR_NONE:
            with self._lock:
                if not self._done.is_set():
                    self.stopped = True
                    self.result = ERR_ABORTED
                    self._done.set()
        elif rc != CODES["ERR_PLAYSTATE"]:
            raise VelaError(rc, "Vela_PlayStop")

    def pause(self) -> None:
        """Pauses the sound card (ERR_PLAYSTATE unless playing)."""
        self._need_handle("Vela_PlayPause")
        check(self._c.Vela_PlayPause(self._handle), "Vela_PlayPause")

    def resume(self) -> None:
        """Resumes a paused playback (ERR_PLAYSTATE unless paused)."""
        self._need_handle("Vela_PlayResume")
        check(self._c.Vela_PlayResume(self._handle), "Vela_PlayResume")

    @property
    def status(self) -> str:
        """"playing", "paused" or "idle" ("none" once closed)."""
        if not self._handle:
            return "none"
        return PLAYSTATUS.get(self._c.Vela_PlayGetStatus(self._handle), "none")

    @property
    def playing(self) -> bool:
        return self.status in ("playing", "paused")

    def close(self) -> None:
        """Stops any playback and destroys the player (not from its own
        event callback: VelaError ERR_BUSY)."""
        if getattr(_in_callback, "player", None) is self:
            raise VelaError(CODES["ERR_BUSY"], "Vela_PlayDestroy", "a player cannot be closed from its own callback")
        handle, self._handle = self._handle, 0
        if handle:
            self._c.Vela_PlayDestroy(handle)
            with self._lock:
                if not self._done.is_set():
                    self.stopped, self.result = True, ERR_ABORTED
                    self._done.set()
            self._messages.release()

    def __enter__(self) -> "Player":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def _need_handle(self, call: str) -> None:
        if not self._handle:
            raise VelaError(CODES["ERR_INVALIDPLAYHANDLE"], call, "the Player is closed")

    # --- progress ------------------------------------------------------------
    def _notify(self, code: int, param: int, user: int) -> int:
        # Runs on the library's playback thread. Never raises: the library
        # would read a failure as "stop".
        _in_callback.player = self
        try:
            for event in self._events(code, param):
                if self.on_event is not None:
                    self.on_event(event)
        except Exception:
            traceback.print_exc(file=sys.stderr)
        finally:
            _in_callback.player = None
        if code == NOTIFY_END:
            with self._lock:
                self.result = param
                self._done.set()
        return 1

    def _events(self, code: int, param: int) -> List[PlayerEvent]:
        pb = self._playback
        if pb is None:
            return []
        t = pb.text
        offset = pb.offset(param)
        if code == NOTIFY_BEGIN:
            return [PlayerEvent("begin", t.index(offset), offset)]
        if code == NOTIFY_SENTBEGIN:
            pb.position_moved(param)
            return [PlayerEvent("sentence_begin", t.index(offset), offset)]
        if code == NOTIFY_SENTEND:
            pb.position_moved(pb.read)
            return [PlayerEvent("sentence_end", t.index(offset), offset)]
        if code == NOTIFY_INFO0:
            if not pb.sort_info0(param):
                return []
            i = t.index(offset)
            return [PlayerEvent("word", i, offset, t.text[i:i + t.word_length(i)])]
        if code == NOTIFY_INFO1:
            i = t.index(offset)
            return [PlayerEvent("mark", i, offset, t.mark_name(i))]
        if code == NOTIFY_END:
            return [PlayerEvent("end", len(t.text), len(t.data), result=param)]
        return []
