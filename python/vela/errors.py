"""The library's error codes and the one exception class that carries them."""
from __future__ import annotations

from typing import Dict, Optional, Tuple

# code: (name, short description), as VELA_ERROR_TABLE in vela.h.
ERRORS: Dict[int, Tuple[str, str]] = {
    0: ("ERR_NONE", "success"),
    1: ("ERR_ALREADYINIT", "library already initialised (reference count raised)"),
    2: ("ERR_NOTINIT", "library not initialised"),
    3: ("ERR_MEMORY", "out of memory"),
    4: ("ERR_INVALIDHWND", "not a window handle"),
    6: ("ERR_VOICEINIT", "the voice's engine failed to start"),
    8: ("ERR_BUSY", "busy: sessions open, a player active or a call in progress"),
    9: ("ERR_PLAYSTATE", "call does not fit the current state"),
    10: ("ERR_MARKUP", "markup document cannot be read"),
    11: ("ERR_OPENFILE", "output file cannot be created"),
    12: ("ERR_WRITEFILE", "writing the output file failed"),
    13: ("ERR_FORMAT", "audio format number out of range"),
    14: ("ERR_INVALIDSESSION", "not a live session"),
    16: ("ERR_MORETEXT", "a block was delivered and more follows"),
    17: ("ERR_INVALIDSETTING", "settings value out of range"),
    18: ("ERR_OPENDEVICE", "sound device cannot be opened"),
    20: ("ERR_PAUSEDEVICE", "sound device refused to pause"),
    21: ("ERR_RESUMEDEVICE", "sound device refused to resume"),
    22: ("ERR_CREATETHREAD", "worker thread cannot be started"),
    24: ("ERR_NOVOICE", "no such voice, language or domain"),
    27: ("ERR_INVALIDPARAM", "invalid argument"),
    29: ("ERR_WINSOCK", "socket library cannot be started"),
    30: ("ERR_SOCKET", "connection slot in use or no socket"),
    31: ("ERR_CONNECT", "server cannot be reached"),
    32: ("ERR_SERVERREFUSED", "server refused the connection"),
    33: ("ERR_SERVERERROR", "server answered the connection with an error"),
    34: ("ERR_SEND", "sending a request failed"),
    35: ("ERR_RECEIVE", "receiving failed or reply malformed"),
    36: ("ERR_SERVERSHUTDOWN", "server is shutting down"),
    37: ("ERR_OUTOFTIME", "server timed out"),
    38: ("ERR_SERVERCONFIG", "server did not accept the settings"),
    39: ("ERR_SYNTEXT", "server returned an unexpected code during synthesis"),
    40: ("ERR_VERSION", "settings record version is not 4"),
    44: ("ERR_ENGINE", "engine failed"),
    46: ("ERR_SESSIONMODE", "call does not fit the session's delivery mode"),
    47: ("ERR_CONFIGFILE", "configuration or text file cannot be opened"),
    48: ("ERR_ABORTED", "synthesis stopped by a callback or a stop request"),
    54: ("ERR_INVALIDPLAYHANDLE", "not a play handle"),
}
CODES: Dict[str, int] = {name: code for code, (name, _) in ERRORS.items()}

ERR_NONE = 0
ERR_ALREADYINIT = 1
ERR_INVALIDSESSION = 14
ERR_MORETEXT = 16
ERR_INVALIDPARAM = 27
ERR_ABORTED = 48


def error_name(code: int) -> str:
    """The library's name for an error code ("ERR_NOVOICE"), or "ERR_<n>"
    for a number the table lacks."""
    entry = ERRORS.get(code)
    return entry[0] if entry else f"ERR_{code}"


class VelaError(Exception):
    """A call of the library failed.

    ``code`` is the library's error code and ``name`` its name
    (``ERR_NOVOICE``); ``call`` names the C call (or the package function)
    that failed. Errors found before any call is made (a text that cannot
    be encoded, a value out of range) carry ``ERR_INVALIDPARAM`` or
    ``ERR_INVALIDSETTING`` like the library's own refusals.
    """

    def __init__(self, code: int, call: str = "", detail: Optional[str] = None):
        self.code = int(code)
        self.name = error_name(self.code)
        self.call = call
        self.detail = detail
        text = detail or ERRORS.get(self.code, ("", "unknown error code"))[1]
        where = f"{call}: " if call else ""
        super().__init__(f"{where}{self.name} ({self.code}): {text}")

    @classmethod
    def load_failure(cls, where: str, why: str) -> "VelaError":
        return cls(CODES["ERR_CONFIGFILE"], "load", f"cannot load {where}: {why}")


def check(code: int, call: str, ok=(ERR_NONE,)) -> int:
    """Raises VelaError unless the code is one of ``ok``; returns it."""
    if code not in ok:
        raise VelaError(code, call)
    return code
