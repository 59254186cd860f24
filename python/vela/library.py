"""The library handle: start and end, the catalogue, synthesis to bytes, to
a stream of blocks and to a file."""
from __future__ import annotations

import ctypes
import os
import re
import threading
from ctypes import byref, c_int32, c_uint16, c_uint32, c_void_p
from dataclasses import dataclass
from typing import Iterator, List, Optional, Tuple, Union

from . import _native
from ._native import InsertInfo, VelaConfig
from ._text import Text
from .errors import CODES, ERR_ALREADYINIT, ERR_INVALIDSESSION, ERR_MORETEXT, ERR_NONE, VelaError, check
from .formats import AudioFormat, FormatLike, as_array, audio_format, wave_bytes

CP_UTF8 = 65001
PLAYMODE_PULL = 0x0000
FILEFORMAT_RAW = 1
FILEFORMAT_WAV = 2
PARAM_CODEPAGE, PARAM_VOICEID, PARAM_PITCH, PARAM_VOLUME, PARAM_SPEED, PARAM_TAGMODE = 0, 1, 2, 3, 4, 8

GENDERS = {"female": 0, "male": 1, "neutral": 2}
AGES = {"baby": 0, "child": 1, "young": 2, "adult": 3, "old": 4}
# How the text is read: nTagMode.
TAG_MODES = {None: 0, "auto": 0, "tags": 1, "ssml": 2, "plain": 3, "tessel": 4}
# Starts of the library by this process: loaded library -> (count, path).
_starts = {}
_starts_lock = threading.Lock()
_GUID = re.compile(r"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$")


@dataclass(frozen=True)
class Voice:
    """One voice of the catalogue."""
    id: str
    name: str
    language: int
    gender: str
    age: str
    domain_mask: int
    vendor: str
    engine: str
    version: int
    engine_version: Tuple[int, int, int, int]

    def serves_domain(self, value: int) -> bool:
        return 0 <= value < 32 and bool(self.domain_mask >> value & 1)


@dataclass(frozen=True)
class Language:
    """One language of the catalogue; ``tags`` are its language tags."""
    value: int
    name: str
    english_name: str
    tags: Tuple[str, ...]


@dataclass(frozen=True)
class Domain:
    value: int
    name: str
    english_name: str


@dataclass(frozen=True)
class Event:
    """A word start or a mark reached in the audio.

    ``index`` is the position in the caller's str (for a mark: of its name),
    ``byte_offset`` the same place in the UTF-8 text the library read,
    ``audio_offset`` the byte offset in the block's audio where it takes
    effect and ``time`` that place in seconds from the start of the audio.
    ``name`` is the word's text or the mark's name.
    """
    kind: str
    index: int
    length: int
    name: str
    byte_offset: int
    audio_offset: int
    time: float


@dataclass(frozen=True)
class Block:
    """One block of a stream: its audio, how far the text has been read
    (``position``, a str index; ``read_bytes`` in the UTF-8 text) and the
    events that take effect inside it. ``offset`` is the byte offset of the
    block in the whole audio."""
    audio: bytes
    position: int
    read_bytes: int
    events: Tuple[Event, ...]
    offset: int
    format: AudioFormat

    @property
    def time(self) -> float:
        """Start of the block in seconds from the start of the audio."""
        return self.format.duration(self.offset)

    def array(self):
        """The block's audio as a numpy array (see vela.as_array)."""
        return as_array(self.audio, self.format)


def _gender_name(n: int) -> str:
    return {0: "female", 1: "male", 2: "neutral"}.get(n, str(n))


def _age_name(n: int) -> str:
    return {v: k for k, v in AGES.items()}.get(n, str(n))


def _int32(value: int, what: str) -> int:
    if not -2**31 <= value < 2**31:
        raise VelaError(CODES["ERR_INVALIDPARAM"], "find_voice", f"{what} out of range: {value}")
    return value


def _level(value: Optional[int], what: str, call: str) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or not 0 <= value <= 9:
        raise VelaError(CODES["ERR_INVALIDSETTING"], call, f"{what} must be 0..9, not {value!r}")
    return value


class Library:
    """libVela_ML started for this process (``Vela_Init``) until ``close()``
    (``Vela_End``); also a context manager.

    ``path`` is what ``Vela_Init`` takes: a voice directory,
    ``"a.b.c.d:port"`` of a synthesis server, or None for the ``LibPath4``
    of the ``Vela.cfg`` beside the library. ``library_file`` names the
    ``libVela_ML.so`` to load (a file or its directory); by default
    ``$VELA_LIBRARY``, then the one of this package's install, then the
    system's.

    Every synthesis call sends its own settings record with the text in
    UTF-8, so the library's default code page does not matter.
    """

    def __init__(self, path: Union[str, os.PathLike, None] = None, *,
                 library_file: Union[str, os.PathLike, None] = None):
        self._c = _native.load(library_file)
        self._lock = threading.Lock()
        arg = None if path is None else os.fsencode(path)
        if arg is not None and b"\0" in arg:
            raise VelaError(CODES["ERR_INVALIDPARAM"], "Vela_Init", "path holds a NUL character")
        with _starts_lock:
            # A second start only counts up and keeps the first one's path:
            # another path would silently not be used.
            first = _starts.get(id(self._c))
            if first is not None and first[1] is not None and arg is not None and first[1] != arg:
                raise VelaError(ERR_ALREADYINIT, "Vela_Init",
                                f"the library is already started with {os.fsdecode(first[1])}")
            check(self._c.Vela_Init(arg), "Vela_Init", ok=(ERR_NONE, ERR_ALREADYINIT))
            _starts[id(self._c)] = (first[0] + 1 if first else 1, first[1] if first and first[1] else arg)
        self._open = True
        self.path = path

    # --- life --------------------------------------------------------------
    def close(self) -> None:
        """Ends this start of the library (``Vela_End``). Raises VelaError
        ERR_BUSY, leaving the library open, while sessions or players run."""
        with self._lock:
            if not self._open:
                return
            with _starts_lock:
                check(self._c.Vela_End(), "Vela_End")
                count, first = _starts.pop(id(self._c))
                if count > 1:
                    _starts[id(self._c)] = (count - 1, first)
            self._open = False

    @property
    def closed(self) -> bool:
        return not self._open

    def __enter__(self) -> "Library":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _need_open(self, call: str) -> None:
        if not self._open:
            raise VelaError(CODES["ERR_NOTINIT"], call, "the Library is closed")

    @property
    def open_sessions(self) -> int:
        """Synthesis sessions open in this process (``Vela_GetCounters``)."""
        self._need_open("Vela_GetCounters")
        n = c_uint32()
        check(self._c.Vela_GetCounters(byref(n)), "Vela_GetCounters")
        return n.value

    # --- catalogue -----------------------------------------------------------
    def _voice(self, a: _native.VelaVoiceAttribute) -> Voice:
        ms, ls = a.dwVersionMS, a.dwVersionLS
        return Voice(id=_native.text_of(a.szVoiceID), name=_native.text_of(a.szName), language=a.nLanguage,
                     gender=_gender_name(a.nGender), age=_age_name(a.nAge), domain_mask=a.dwDomainMask,
                     vendor=_native.text_of(a.szVendor), engine=_native.text_of(a.szDLLName), version=a.nVersion,
                     engine_version=(ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))

    def voices(self) -> List[Voice]:
        """Every voice, in the catalogue's order."""
        self._need_open("Vela_GetVoiceCount")
        out = []
        for i in range(max(0, self._c.Vela_GetVoiceCount())):
            a = _native.VelaVoiceAttribute()
            check(self._c.Vela_GetVoiceAttribute(i, byref(a)), "Vela_GetVoiceAttribute")
            out.append(self._voice(a))
        return out

    def voice(self, voice_id: str) -> Voice:
        """The voice with this ID (VelaError ERR_INVALIDPARAM when none)."""
        self._need_open("Vela_GetVoiceAttributeByID")
        a = _native.VelaVoiceAttribute()
        check(self._c.Vela_GetVoiceAttributeByID(self._ascii(voice_id, "Vela_GetVoiceAttributeByID"), byref(a)),
              "Vela_GetVoiceAttributeByID")
        return self._voice(a)

    def languages(self) -> List[Language]:
        self._need_open("Vela_GetLangCount")
        out = []
        for i in range(max(0, self._c.Vela_GetLangCount())):
            a = _native.VelaLanguageAttribute()
            check(self._c.Vela_GetLangAttribute(i, byref(a)), "Vela_GetLangAttribute")
            tags = tuple(t for t in _native.text_of(a.szXMLLang).split(";") if t)
            out.append(Language(a.nValue, _native.text_of(a.szName), _native.text_of(a.szEnglishName), tags))
        return out

    def domains(self) -> List[Domain]:
        self._need_open("Vela_GetDomainCount")
        out = []
        for i in range(max(0, self._c.Vela_GetDomainCount())):
            a = _native.VelaDomainAttribute()
            check(self._c.Vela_GetDomainAttribute(i, byref(a)), "Vela_GetDomainAttribute")
            out.append(Domain(a.nValue, _native.text_of(a.szName), _native.text_of(a.szEnglishName)))
        return out

    def language_value(self, lang: Union[int, str]) -> int:
        """A language value from a number, a language tag ("en-US", any case)
        or an English name ("German"); VelaError ERR_NOVOICE when none fits."""
        if isinstance(lang, int) and not isinstance(lang, bool):
            return _int32(lang, "language")
        key = str(lang).strip().lower()
        for language in self.languages():
            if key in (t.lower() for t in language.tags) or key == language.english_name.lower():
                return language.value
        raise VelaError(CODES["ERR_NOVOICE"], "find_voice", f"no language {lang!r}")

    def find_voice(self, lang: Union[int, str, None] = None, gender: Union[int, str, None] = None,
                   age: Union[int, str, None] = None, name: Optional[str] = None,
                   domain: Union[int, str, None] = None) -> Voice:
        """The voice that fits best (``Vela_FindVoice``); None means any.
        The language and a name, when given, must match; gender, age and
        domain are wishes met as far as a voice can. See find_voice_match for
        how far the match went."""
        return self.find_voice_match(lang, gender, age, name, domain)[0]

    def find_voice_match(self, lang=None, gender=None, age=None, name=None, domain=None) -> Tuple[Voice, int]:
        """As find_voice, with the match level: 0 language .. 4 everything
        including the domain."""
        self._need_open("Vela_FindVoice")
        nlang = -1 if lang is None else self.language_value(lang)
        ngender = self._choice(gender, GENDERS, "gender")
        nage = self._choice(age, AGES, "age")
        ndomain = -1
        if domain is not None:
            ndomain = _int32(domain, "domain") if isinstance(domain, int) else self._domain_value(domain)
        cname = None if name is None else self._latin1(name, "Vela_FindVoice")
        out = ctypes.create_string_buffer(40)
        level = c_uint16(0xFFFF)
        check(self._c.Vela_FindVoice(nlang, ngender, nage, cname, ndomain, out, byref(level)), "Vela_FindVoice")
        return self.voice(out.value.decode("ascii")), level.value

    def _domain_value(self, domain: str) -> int:
        key = domain.strip().lower()
        for d in self.domains():
            if key in (d.name.lower(), d.english_name.lower()):
                return d.value
        raise VelaError(CODES["ERR_NOVOICE"], "find_voice", f"no domain {domain!r}")

    @staticmethod
    def _choice(value, table, what) -> int:
        if value is None:
            return -1
        if isinstance(value, int) and not isinstance(value, bool):
            return _int32(value, what)
        try:
            return table[str(value).strip().lower()]
        except KeyError:
            raise VelaError(CODES["ERR_NOVOICE"], "find_voice", f"no {what} {value!r}") from None

    @staticmethod
    def _ascii(text: str, call: str) -> bytes:
        try:
            data = str(text).encode("ascii")
        except UnicodeEncodeError:
            data = b""
        if not data or b"\0" in data:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, f"not a voice ID: {text!r}")
        return data

    @staticmethod
    def _latin1(text: str, call: str) -> bytes:
        # Voice names are compared in the Western code page.
        try:
            data = text.encode("cp1252")
        except UnicodeEncodeError:
            raise VelaError(CODES["ERR_NOVOICE"], call, f"no voice named {text!r}") from None
        if b"\0" in data:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, "name holds a NUL character")
        return data

    def voice_id(self, voice: Union[str, Voice, None]) -> Optional[str]:
        """The ID of a voice given as a Voice, an ID or a name (any case)."""
        if voice is None:
            return None
        if isinstance(voice, Voice):
            return voice.id
        text = str(voice)
        if _GUID.match(text):
            if not self._c.Vela_IsVoiceSupported(text.encode("ascii")):
                raise VelaError(CODES["ERR_NOVOICE"], "voice", f"no voice {text}")
            return text.upper()
        for v in self.voices():
            if v.name.lower() == text.lower():
                return v.id
        raise VelaError(CODES["ERR_NOVOICE"], "voice", f"no voice {text!r}")

    # --- settings ------------------------------------------------------------
    def settings(self, voice=None, pitch: Optional[int] = None, speed: Optional[int] = None,
                 volume: Optional[int] = None, ssml: Optional[bool] = None, markup: Optional[str] = None,
                 call: str = "Vela_SessionStart") -> VelaConfig:
        """The settings record a call sends: the global record with the text
        in UTF-8 and the given voice, levels (0..9) and markup reading."""
        cfg = VelaConfig()
        check(self._c.Vela_Get(byref(cfg)), "Vela_Get")
        cfg.nCodePage = CP_UTF8
        vid = self.voice_id(voice)
        if vid is not None:
            cfg.VoiceID = vid.encode("ascii")
        if pitch is not None:
            cfg.nPitch = _level(pitch, "pitch", call)
        if speed is not None:
            cfg.nSpeed = _level(speed, "speed", call)
        if volume is not None:
            cfg.nVolume = _level(volume, "volume", call)
        cfg.nTagMode = self._tag_mode(ssml, markup, call)
        return cfg

    @staticmethod
    def _tag_mode(ssml: Optional[bool], markup: Optional[str], call: str) -> int:
        if ssml is not None and markup is not None:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, "give ssml or markup, not both")
        if ssml is not None:
            return 2 if ssml else 3
        if markup not in TAG_MODES:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, f"markup must be one of auto, tags, ssml, plain, "
                            f"tessel, not {markup!r}")
        return TAG_MODES[markup]

    # --- synthesis -----------------------------------------------------------
    def stream(self, text: str, voice=None, format: FormatLike = 0, ssml: Optional[bool] = None,
               markup: Optional[str] = None, pitch: Optional[int] = None, speed: Optional[int] = None,
               volume: Optional[int] = None) -> "Stream":
        """Synthesises ``text`` block by block: iterate the result for Block
        records. ``stop()`` on it (from any thread) ends it early.

        ``ssml=True`` reads the text as an SSML document, ``False`` as plain
        text; ``markup`` chooses among "auto" (default: decided from the
        text), "tags", "ssml", "plain" and "tessel"."""
        self._need_open("Vela_SessionStart")
        fmt = audio_format(format)
        t = Text(text, "Vela_SessionStart")
        cfg = self.settings(voice, pitch, speed, volume, ssml, markup)
        return Stream(self, t, fmt, cfg)

    def synthesize(self, text: str, voice=None, format: FormatLike = 0, ssml: Optional[bool] = None,
                   markup: Optional[str] = None, pitch: Optional[int] = None, speed: Optional[int] = None,
                   volume: Optional[int] = None, wav: bool = False) -> bytes:
        """The whole audio of ``text`` as bytes of the format (a WAVE file
        in memory with ``wav=True``). Arguments as for stream()."""
        with self.stream(text, voice, format, ssml, markup, pitch, speed, volume) as s:
            audio = b"".join(block.audio for block in s)
        return wave_bytes(audio, format) if wav else audio

    def synthesize_array(self, text: str, **kwargs):
        """synthesize() as a numpy array (see vela.as_array)."""
        return as_array(self.synthesize(text, **kwargs), kwargs.get("format", 0))

    def to_file(self, text: str, path: Union[str, os.PathLike], format: FormatLike = 0, wav: bool = True,
                voice=None, ssml: Optional[bool] = None, markup: Optional[str] = None, pitch: Optional[int] = None,
                speed: Optional[int] = None, volume: Optional[int] = None) -> None:
        """Synthesises ``text`` into a file (``Vela_PlayToFile``): a WAVE file
        for linear PCM and G.711 with ``wav=True``, else headerless audio
        (Dialogic ADPCM is always headerless)."""
        self._need_open("Vela_PlayToFile")
        fmt = audio_format(format)
        t = Text(text, "Vela_PlayToFile")
        name = os.fsencode(path)
        if b"\0" in name or not name:
            raise VelaError(CODES["ERR_INVALIDPARAM"], "Vela_PlayToFile", f"not a file name: {path!r}")
        cfg = self.settings(voice, pitch, speed, volume, ssml, markup, call="Vela_PlayToFile")
        flag = FILEFORMAT_WAV if wav else FILEFORMAT_RAW
        check(self._c.Vela_PlayToFile(t.data, name, fmt.number, byref(cfg), flag, _native.null_notify(), 0),
              "Vela_PlayToFile")


class Stream:
    """The blocks of one synthesis session, pulled as they are iterated.

    The session is stopped when the text is done, on an error, by stop()
    (from any thread: iteration then simply ends, ``stopped`` is True), by
    close() or when the stream is left as a context manager.
    """

    def __init__(self, library: Library, text: Text, fmt: AudioFormat, cfg: VelaConfig):
        self._c = library._c
        self.text = text.text
        self._text = text
        self.format = fmt
        self.stopped = False
        self.done = False
        self._lock = threading.Lock()
        self._offset = 0
        self._index = 0
        sid = c_uint32(0)
        bits, rate = c_int32(), c_int32()
        check(self._c.Vela_SessionStart(text.data, byref(sid), fmt.number, byref(cfg), PLAYMODE_PULL, byref(bits),
                                        byref(rate)), "Vela_SessionStart")
        self._sid = sid.value

    def __iter__(self) -> Iterator[Block]:
        return self

    def __next__(self) -> Block:
        with self._lock:
            sid = self._sid
        if not sid:
            raise StopIteration
        data, length = c_void_p(), c_uint32()
        info, count = ctypes.POINTER(InsertInfo)(), c_int32()
        rc = self._c.Vela_SessionGetData(sid, self._index, byref(data), byref(length), 0, byref(info), byref(count))
        with self._lock:
            if self._sid != sid:  # stopped meanwhile: the buffers are gone
                raise StopIteration
            if rc != ERR_MORETEXT:
                self._sid = 0
                self.done = rc == ERR_NONE
            else:
                block = self._block(data.value, length.value, info, count.value, sid)
        if rc != ERR_MORETEXT:
            self._c.Vela_SessionStop(sid)
            if rc == ERR_NONE:
                raise StopIteration
            raise VelaError(rc, "Vela_SessionGetData")
        self._index = 1 - self._index
        return block

    def _block(self, addr: int, length: int, info, count: int, sid: int) -> Block:
        audio = ctypes.string_at(addr, length) if length else b""
        read = c_uint32()
        self._c.Vela_SessionGetReadBytes(sid, byref(read))
        records = [info[i] for i in range(max(0, count)) if info[i].nInfoType in (0, 1)]
        starts = [self._text.index(rec.dwInfoValue) for rec in records]
        events = []
        for k, rec in enumerate(records):
            idx = starts[k]
            if rec.nInfoType == 0:
                # A word runs to its end, or to the next word the block
                # names when that starts earlier.
                n = self._text.word_length(idx)
                later = [s for s in starts[k + 1:] if s > idx]
                if later:
                    n = min(n, later[0] - idx)
                kind, name = "word", self.text[idx:idx + n]
            else:
                name = self._text.mark_name(idx)
                kind, n = "mark", len(name)
            events.append(Event(kind, idx, n, name, rec.dwInfoValue, rec.dwInfoOffset,
                                self.format.duration(self._offset + rec.dwInfoOffset)))
        block = Block(audio, self._text.index(read.value), read.value, tuple(events), self._offset, self.format)
        self._offset += length
        return block

    def stop(self) -> None:
        """Ends the synthesis; safe from any thread, also while another
        thread waits for the next block (that wait then ends)."""
        with self._lock:
            sid, self._sid = self._sid, 0
            if sid:
                self.stopped = True
        if sid:
            rc = self._c.Vela_SessionStop(sid)
            if rc not in (ERR_NONE, ERR_INVALIDSESSION):
                raise VelaError(rc, "Vela_SessionStop")

    close = stop

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def __del__(self):
        try:
            self.stop()
        except Exception:
            pass
