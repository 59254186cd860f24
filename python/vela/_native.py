"""The C side: record layouts, call prototypes and finding libVela_ML.so.

Everything here mirrors include/vela/vela.h and vela_window.h. Nothing else
in the package touches ctypes declarations directly.
"""
from __future__ import annotations

import ctypes
import ctypes.util
import os
import threading
from ctypes import (CFUNCTYPE, POINTER, Structure, c_char, c_char_p, c_int16, c_int32, c_size_t,
                    c_uint8, c_uint16, c_uint32, c_void_p)
from pathlib import Path
from typing import Dict, Optional, Union

c_uintptr = c_size_t
c_intptr = ctypes.c_ssize_t

LIBRARY_NAME = "libVela_ML.so"
# Environment variable naming the libVela_ML.so to load when the caller
# gives none.
LIBRARY_ENV = "VELA_LIBRARY"


class VelaConfig(Structure):
    """The 92-byte settings record."""
    _pack_ = 1
    _fields_ = [
        ("wVersion", c_uint16), ("nCodePage", c_uint16), ("VoiceID", c_char * 40),
        ("nDomain", c_int16), ("nPitch", c_int16), ("nVolume", c_int16), ("nSpeed", c_int16),
        ("nPuncMode", c_int16), ("nDigitMode", c_int16), ("nEngMode", c_int16), ("nTagMode", c_int16),
        ("nTryTimes", c_int16), ("nIdleTime", c_int16), ("bAutoReconnect", c_uint32),
        ("nVoiceStyle", c_int16), ("nBackAudio", c_int16), ("nBackAudioVolume", c_int16),
        ("nBackAudioFlag", c_uint16), ("nVoiceBufSize", c_int16), ("nInsertInfoSize", c_int16),
        ("wReserved", c_uint16 * 6),
    ]


class InsertInfo(Structure):
    """One insert-info record beside an audio block (12 bytes)."""
    _fields_ = [("nInfoType", c_uint32), ("dwInfoValue", c_uint32), ("dwInfoOffset", c_uint32)]


class VelaVoiceAttribute(Structure):
    _pack_ = 1
    _fields_ = [
        ("szName", c_char * 32), ("szVoiceID", c_char * 39), ("nVersion", c_uint8), ("nGender", c_uint16),
        ("nAge", c_uint16), ("dwDomainMask", c_uint32), ("nLanguage", c_int32), ("szVendor", c_char * 32),
        ("szDLLName", c_char * 256), ("dwVersionMS", c_uint32), ("dwVersionLS", c_uint32),
    ]


class VelaLanguageAttribute(Structure):
    _pack_ = 1
    _fields_ = [("nValue", c_int32), ("szName", c_char * 32), ("szEnglishName", c_char * 32),
                ("szXMLLang", c_char * 256)]


class VelaDomainAttribute(Structure):
    _pack_ = 1
    _fields_ = [("nValue", c_int32), ("szName", c_char * 32), ("szEnglishName", c_char * 32)]


class VelaMsg(Structure):
    _fields_ = [("hwnd", c_uintptr), ("message", c_uint32), ("wParam", c_uintptr), ("lParam", c_uintptr)]


for _record, _size in ((VelaConfig, 92), (InsertInfo, 12), (VelaVoiceAttribute, 380),
                       (VelaLanguageAttribute, 324), (VelaDomainAttribute, 68)):
    assert ctypes.sizeof(_record) == _size, _record.__name__

# Callback types. ctypes takes the GIL for the Python function whichever
# thread calls it.
DataProc = CFUNCTYPE(c_int32, c_uint32, c_uint32, c_uint32, c_void_p, c_uint32, POINTER(InsertInfo), c_int32,
                     c_uintptr)
NotifyProc = CFUNCTYPE(c_int32, c_uint32, c_uint32, c_uintptr)
WndProc = CFUNCTYPE(c_intptr, c_uintptr, c_uint32, c_uintptr, c_uintptr, c_uintptr)

# name: (result type, argument types)
_PROTOTYPES = {
    "Vela_Init": (c_int32, [c_char_p]),
    "Vela_End": (c_int32, []),
    "Vela_ReConfig": (c_int32, []),
    "Vela_GetCounters": (c_int32, [POINTER(c_uint32)]),
    "Vela_Set": (c_int32, [POINTER(VelaConfig)]),
    "Vela_Get": (c_int32, [POINTER(VelaConfig)]),
    "Vela_SetParam": (c_int32, [c_int32, c_uintptr]),
    "Vela_GetParam": (c_int32, [c_int32, c_void_p]),
    "Vela_GetVoiceCount": (c_int32, []),
    "Vela_GetVoiceAttribute": (c_int32, [c_int32, POINTER(VelaVoiceAttribute)]),
    "Vela_GetVoiceAttributeByID": (c_int32, [c_char_p, POINTER(VelaVoiceAttribute)]),
    "Vela_IsVoiceSupported": (c_int32, [c_char_p]),
    "Vela_FindVoice": (c_int32, [c_int32, c_int32, c_int32, c_char_p, c_int32, c_char_p, POINTER(c_uint16)]),
    "Vela_GetLangCount": (c_int32, []),
    "Vela_GetLangAttribute": (c_int32, [c_int32, POINTER(VelaLanguageAttribute)]),
    "Vela_GetLangAttributeByValue": (c_int32, [c_int32, POINTER(VelaLanguageAttribute)]),
    "Vela_GetDomainCount": (c_int32, []),
    "Vela_GetDomainAttribute": (c_int32, [c_int32, POINTER(VelaDomainAttribute)]),
    "Vela_GetDomainAttributeByValue": (c_int32, [c_int32, POINTER(VelaDomainAttribute)]),
    "Vela_PreLoad": (c_int32, [c_char_p]),
    "Vela_SessionStart": (c_int32, [c_char_p, POINTER(c_uint32), c_int32, POINTER(VelaConfig), c_uint32,
                                    POINTER(c_int32), POINTER(c_int32)]),
    "Vela_SessionGetData": (c_int32, [c_uint32, c_int32, POINTER(c_void_p), POINTER(c_uint32), c_int32,
                                      POINTER(POINTER(InsertInfo)), POINTER(c_int32)]),
    "Vela_SessionStop": (c_int32, [c_uint32]),
    "Vela_SessionGetReadBytes": (c_int32, [c_uint32, POINTER(c_uint32)]),
    "Vela_SessionExec": (c_int32, [c_uint32, DataProc, c_uintptr]),
    "Vela_PlayToFile": (c_int32, [c_char_p, c_char_p, c_int32, POINTER(VelaConfig), c_uint32, NotifyProc,
                                  c_uintptr]),
    "Vela_PlayCreate": (c_uint32, []),
    "Vela_PlayDestroy": (c_int32, [c_uint32]),
    "Vela_PlaySetPlay": (c_int32, [c_uint32, c_uint32, c_uintptr, NotifyProc, c_uintptr]),
    "Vela_PlayPlay": (c_int32, [c_uint32, c_char_p, c_uint32]),
    "Vela_PlayStop": (c_int32, [c_uint32]),
    "Vela_PlayPause": (c_int32, [c_uint32]),
    "Vela_PlayResume": (c_int32, [c_uint32]),
    "Vela_PlayGetStatus": (c_int32, [c_uint32]),
    "Vela_CreateWindow": (c_uintptr, [WndProc, c_uintptr]),
    "Vela_DestroyWindow": (c_int32, [c_uintptr]),
    "Vela_GetMessage": (c_int32, [POINTER(VelaMsg), c_int32]),
    "Vela_DispatchMessage": (c_int32, [POINTER(VelaMsg)]),
    "Vela_PumpMessages": (c_int32, [c_int32]),
    "Vela_GetMessageFd": (c_int32, []),
}

_loaded: Dict[str, ctypes.CDLL] = {}
_load_lock = threading.Lock()


def _own_install_candidates() -> list:
    """libVela_ML.so of the install tree this package belongs to."""
    here = Path(__file__).resolve().parent
    found = []
    try:
        from . import _install  # written by the CMake install, absent otherwise
        found.append((here / _install.LIBRARY_FROM_PACKAGE).resolve())
    except ImportError:
        pass
    # <prefix>/lib/python3/dist-packages/vela and
    # <prefix>/lib/python3.X/site-packages/vela both lie three levels below lib/.
    found.append(here.parents[2] / LIBRARY_NAME)
    return found


def find_library(path: Union[str, os.PathLike, None] = None) -> str:
    """Where libVela_ML.so is: the given path (a file, or a directory holding
    it), else $VELA_LIBRARY, else the one of this package's own install tree,
    else the system's (left to the dynamic loader)."""
    if path is None:
        path = os.environ.get(LIBRARY_ENV) or None
    if path is not None:
        p = Path(path)
        if p.is_dir():
            p = p / LIBRARY_NAME
        return str(p)
    for candidate in _own_install_candidates():
        if candidate.is_file():
            return str(candidate)
    return ctypes.util.find_library("Vela_ML") or LIBRARY_NAME


def load(path: Union[str, os.PathLike, None] = None) -> ctypes.CDLL:
    """Loads libVela_ML.so once per file and declares its calls."""
    from .errors import VelaError
    where = find_library(path)
    with _load_lock:
        lib = _loaded.get(where)
        if lib is not None:
            return lib
        try:
            lib = ctypes.CDLL(where)
        except OSError as e:
            raise VelaError.load_failure(where, str(e)) from None
        for name, (restype, argtypes) in _PROTOTYPES.items():
            fn = getattr(lib, name)
            fn.restype = restype
            fn.argtypes = argtypes
        _loaded[where] = lib
        return lib


def text_of(field: bytes) -> str:
    """A NUL-terminated text field of a record as str (UTF-8, or Latin-1 for
    bytes that are not UTF-8)."""
    raw = bytes(field).split(b"\0", 1)[0]
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def null_notify() -> Optional[NotifyProc]:
    return ctypes.cast(None, NotifyProc)
