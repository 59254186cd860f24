"""Audio formats, WAVE headers and numpy views of audio."""
from __future__ import annotations

import os
import struct
from dataclasses import dataclass
from typing import BinaryIO, Dict, Union

from .errors import CODES, VelaError


@dataclass(frozen=True)
class AudioFormat:
    """One output format of the library (``number`` is its ``nFormat``).

    ``coding`` is ``"pcm"`` (8-bit unsigned or 16-bit signed linear),
    ``"alaw"``, ``"ulaw"`` or ``"vox"`` (Dialogic 4-bit ADPCM). Always mono.
    """
    number: int
    name: str
    coding: str
    bits_per_sample: int
    sample_rate: int

    @property
    def bytes_per_second(self) -> float:
        return self.bits_per_sample * self.sample_rate / 8

    def duration(self, nbytes: int) -> float:
        """Seconds of audio in ``nbytes`` bytes of this format."""
        return nbytes / self.bytes_per_second


# nFormat 0..10, as the FORMAT_* constants of vela.h.
FORMATS = (
    AudioFormat(0, "default", "pcm", 16, 16000),
    AudioFormat(1, "vox6k", "vox", 4, 6000),
    AudioFormat(2, "vox8k", "vox", 4, 8000),
    AudioFormat(3, "alaw", "alaw", 8, 8000),
    AudioFormat(4, "ulaw", "ulaw", 8, 8000),
    AudioFormat(5, "pcm8-8k", "pcm", 8, 8000),
    AudioFormat(6, "pcm16-8k", "pcm", 16, 8000),
    AudioFormat(7, "pcm8-16k", "pcm", 8, 16000),
    AudioFormat(8, "pcm16-16k", "pcm", 16, 16000),
    AudioFormat(9, "pcm8-11k", "pcm", 8, 11025),
    AudioFormat(10, "pcm16-11k", "pcm", 16, 11025),
)
_BY_NAME: Dict[str, AudioFormat] = {f.name: f for f in FORMATS}
# WAVE format tags of the codings that have a WAVE form.
_WAVE_TAG = {"pcm": 1, "alaw": 6, "ulaw": 7}

FormatLike = Union[int, str, AudioFormat]


def audio_format(fmt: FormatLike) -> AudioFormat:
    """The format for a number (0..10), a name ("alaw", "pcm16-8k") or an
    AudioFormat; VelaError ERR_FORMAT for anything else."""
    if isinstance(fmt, AudioFormat):
        return fmt
    if isinstance(fmt, bool):
        raise VelaError(CODES["ERR_FORMAT"], "format", f"not an audio format: {fmt!r}")
    if isinstance(fmt, int):
        if 0 <= fmt < len(FORMATS):
            return FORMATS[fmt]
    elif isinstance(fmt, str):
        key = fmt.strip().lower()
        if key.isdigit():
            return audio_format(int(key))
        if key in _BY_NAME:
            return _BY_NAME[key]
    raise VelaError(CODES["ERR_FORMAT"], "format", f"not an audio format: {fmt!r}")


def wave_header(fmt: FormatLike, data_size: int) -> bytes:
    """The RIFF WAVE header for ``data_size`` bytes of audio: 44 bytes for
    linear PCM, 46 for G.711 (as the library's own files). Dialogic ADPCM has
    no WAVE form here (VelaError ERR_FORMAT)."""
    f = audio_format(fmt)
    tag = _WAVE_TAG.get(f.coding)
    if tag is None:
        raise VelaError(CODES["ERR_FORMAT"], "wave_header", f"{f.name} audio has no WAVE form; write it raw")
    if not 0 <= data_size <= 0xFFFFFFFF - 46:
        raise VelaError(CODES["ERR_INVALIDPARAM"], "wave_header", "audio too long for a WAVE file")
    align = f.bits_per_sample // 8
    if tag == 1:
        fmt_chunk = struct.pack("<HHIIHH", tag, 1, f.sample_rate, f.sample_rate * align, align, f.bits_per_sample)
    else:
        fmt_chunk = struct.pack("<HHIIHHH", tag, 1, f.sample_rate, f.sample_rate * align, align, f.bits_per_sample, 0)
    riff_size = 4 + 8 + len(fmt_chunk) + 8 + data_size
    return (b"RIFF" + struct.pack("<I", riff_size) + b"WAVE" + b"fmt " + struct.pack("<I", len(fmt_chunk)) +
            fmt_chunk + b"data" + struct.pack("<I", data_size))


def wave_bytes(audio: bytes, fmt: FormatLike = 0) -> bytes:
    """The audio as a whole WAVE file in memory."""
    return wave_header(fmt, len(audio)) + bytes(audio)


def write_wave(target: Union[str, os.PathLike, BinaryIO], audio: bytes, fmt: FormatLike = 0) -> None:
    """Writes the audio as a WAVE file to a path or an open binary file."""
    data = wave_bytes(audio, fmt)
    if hasattr(target, "write"):
        target.write(data)  # type: ignore[union-attr]
        return
    with open(target, "wb") as out:  # type: ignore[arg-type]
        out.write(data)


def numpy_available() -> bool:
    try:
        import numpy  # noqa: F401
    except ImportError:
        return False
    return True


def as_array(audio: bytes, fmt: FormatLike = 0):
    """The audio as a numpy array (needs numpy): int16 samples for 16-bit
    linear PCM, uint8 for 8-bit linear PCM and the G.711 and ADPCM codes
    (one byte each; ADPCM holds two samples per byte)."""
    try:
        import numpy
    except ImportError:
        raise ImportError("vela.as_array needs numpy (apt-get install python3-numpy)") from None
    f = audio_format(fmt)
    if f.coding == "pcm" and f.bits_per_sample == 16:
        usable = len(audio) - len(audio) % 2
        return numpy.frombuffer(bytes(audio[:usable]), dtype="<i2").astype(numpy.int16)
    return numpy.frombuffer(bytes(audio), dtype=numpy.uint8).copy()
