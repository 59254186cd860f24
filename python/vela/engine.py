"""An engine object in the shape Python speech scripts know: queue texts
with say() and save_to_file(), run them with runAndWait(), properties and
callbacks by name."""
from __future__ import annotations

import itertools
import threading
from typing import Any, Callable, Dict, List, Optional, Tuple

from .errors import CODES, ERR_ABORTED, VelaError
from .library import Library, Voice
from .player import Player, PlayerEvent

# Words a minute of speed levels 0..9 with the bundled espeak-ng voices.
RATES = (80, 95, 113, 134, 155, 175, 200, 230, 265, 305)
TOPICS = ("started-utterance", "started-word", "started-sentence", "mark", "finished-utterance", "error")


class Engine:
    """Speech on the sound card and into files, one utterance after another.

    Properties (``getProperty``/``setProperty`` or attributes of the same
    name): ``rate`` in words a minute (the nearest of the speed levels,
    see RATES), ``volume`` 0.0..1.8 with 1.0 the voice's normal loudness,
    ``pitch`` a level 0..9 (5 normal), ``voice`` a voice ID (a name is
    accepted too), ``voices`` the list of Voice records (read only).

    Callbacks (``connect(topic, fn)``), called on the library's playback
    thread: "started-utterance" fn(name), "started-word" fn(name, location,
    length), "started-sentence" fn(name, location), "mark" fn(name,
    mark_name), "finished-utterance" fn(name, completed), "error" fn(name,
    exception). Locations and lengths are str indices of the utterance.
    """

    def __init__(self, library: Optional[Library] = None, device: Optional[int] = None, **library_args: Any):
        self._own_library = library is None
        self.library = library if library is not None else Library(**library_args)
        self._device = device
        self._player: Optional[Player] = None
        self._queue: List[Tuple[str, str, Optional[str], Dict[str, Any]]] = []
        self._lock = threading.Lock()
        self._callbacks: Dict[str, Dict[int, Callable]] = {t: {} for t in TOPICS}
        self._tokens = itertools.count(1)
        self._busy = False
        self._stopping = False
        self._current_name: Optional[str] = None
        self._speed = 5
        self._pitch = 5
        self._volume = 5
        self._voice: Optional[str] = None

    # --- properties ----------------------------------------------------------
    def getProperty(self, name: str) -> Any:
        if name == "rate":
            return RATES[self._speed]
        if name == "volume":
            return self._volume / 5
        if name == "pitch":
            return self._pitch
        if name == "voice":
            if self._voice is None:
                return self.library.settings().VoiceID.decode("ascii")
            return self._voice
        if name == "voices":
            return self.library.voices()
        raise KeyError(f"unknown property {name!r}")

    def setProperty(self, name: str, value: Any) -> None:
        call = "setProperty"
        if name == "rate":
            if isinstance(value, bool) or not isinstance(value, (int, float)) or value <= 0:
                raise VelaError(CODES["ERR_INVALIDSETTING"], call, f"rate must be words a minute, not {value!r}")
            self._speed = min(range(len(RATES)), key=lambda i: abs(RATES[i] - value))
        elif name == "volume":
            if isinstance(value, bool) or not isinstance(value, (int, float)) or not 0 <= value <= 1.8:
                raise VelaError(CODES["ERR_INVALIDSETTING"], call, f"volume must be 0.0..1.8, not {value!r}")
            self._volume = round(value * 5)
        elif name == "pitch":
            if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 9:
                raise VelaError(CODES["ERR_INVALIDSETTING"], call, f"pitch must be 0..9, not {value!r}")
            self._pitch = value
        elif name == "voice":
            self._voice = self.library.voice_id(value)
        else:
            raise KeyError(f"unknown property {name!r}")

    rate = property(lambda self: self.getProperty("rate"), lambda self, v: self.setProperty("rate", v))
    volume = property(lambda self: self.getProperty("volume"), lambda self, v: self.setProperty("volume", v))
    pitch = property(lambda self: self.getProperty("pitch"), lambda self, v: self.setProperty("pitch", v))
    voice = property(lambda self: self.getProperty("voice"), lambda self, v: self.setProperty("voice", v))

    @property
    def voices(self) -> List[Voice]:
        return self.getProperty("voices")

    def _settings(self) -> Dict[str, Any]:
        return dict(voice=self._voice, speed=self._speed, pitch=self._pitch, volume=self._volume)

    # --- callbacks -----------------------------------------------------------
    def connect(self, topic: str, callback: Callable) -> Dict[str, Any]:
        """Calls ``callback`` for each event of the topic; returns a token
        for disconnect()."""
        if topic not in self._callbacks:
            raise KeyError(f"unknown topic {topic!r}; topics: {', '.join(TOPICS)}")
        token = next(self._tokens)
        self._callbacks[topic][token] = callback
        return {"topic": topic, "token": token}

    def disconnect(self, token: Dict[str, Any]) -> None:
        self._callbacks[token["topic"]].pop(token["token"], None)

    def _emit(self, topic: str, *args: Any) -> None:
        for fn in list(self._callbacks[topic].values()):
            fn(*args)

    # --- the queue -----------------------------------------------------------
    def say(self, text: str, name: Optional[str] = None) -> None:
        """Queues ``text`` to be spoken by runAndWait(); ``name`` comes back
        in the callbacks."""
        with self._lock:
            self._queue.append(("say", text, name, self._settings()))

    def save_to_file(self, text: str, filename: str, name: Optional[str] = None) -> None:
        """Queues ``text`` to be written as a WAVE file by runAndWait()."""
        with self._lock:
            self._queue.append(("file", text, name, dict(self._settings(), filename=filename)))

    def isBusy(self) -> bool:
        return self._busy

    def runAndWait(self) -> None:
        """Speaks and writes everything queued, in order, and returns when
        done or stopped. Errors go to "error" callbacks when there are any,
        else they are raised."""
        with self._lock:
            if self._busy:
                raise VelaError(CODES["ERR_BUSY"], "runAndWait", "the engine is already running")
            self._busy, self._stopping = True, False
        try:
            while True:
                with self._lock:
                    if self._stopping or not self._queue:
                        self._queue.clear()
                        break
                    kind, text, name, settings = self._queue.pop(0)
                self._current_name = name
                try:
                    if kind == "file":
                        settings = dict(settings)
                        filename = settings.pop("filename")
                        self._emit("started-utterance", name)
                        self.library.to_file(text, filename, **settings)
                        self._emit("finished-utterance", name, True)
                    else:
                        self._speak(text, name, settings)
                except VelaError as e:
                    if not self._callbacks["error"]:
                        raise
                    self._emit("error", name, e)
        finally:
            with self._lock:
                self._busy = False

    run_and_wait = runAndWait

    def _speak(self, text: str, name: Optional[str], settings: Dict[str, Any]) -> None:
        player = self._get_player()
        self._emit("started-utterance", name)
        player.play(text, **settings)
        if self._stopping:  # a stop that came while the playback started
            player.stop()
        player.wait()
        self._emit("finished-utterance", name, not player.stopped and player.result != ERR_ABORTED)

    def _get_player(self) -> Player:
        with self._lock:
            if self._player is None:
                self._player = Player(self.library, self._device, on_event=self._on_player_event)
            return self._player

    def _on_player_event(self, event: PlayerEvent) -> None:
        name = self._current_name
        if event.kind == "word":
            self._emit("started-word", name, event.index, len(event.name))
        elif event.kind == "sentence_begin":
            self._emit("started-sentence", name, event.index)
        elif event.kind == "mark":
            self._emit("mark", name, event.name)

    def stop(self) -> None:
        """Stops the utterance being spoken and drops the queue (from any
        thread, also from a callback)."""
        with self._lock:
            self._stopping = True
            self._queue.clear()
            player = self._player
        if player is not None:
            player.stop()

    def close(self) -> None:
        """Stops and releases the player (and the library the engine
        opened)."""
        self.stop()
        with self._lock:
            player, self._player = self._player, None
        if player is not None:
            player.close()
        if self._own_library:
            self.library.close()

    def __enter__(self) -> "Engine":
        return self

    def __exit__(self, *exc) -> None:
        self.close()


def init(path: Optional[str] = None, device: Optional[int] = None, **library_args: Any) -> Engine:
    """An Engine on a library started with ``path`` (see Library)."""
    return Engine(None, device, path=path, **library_args)
