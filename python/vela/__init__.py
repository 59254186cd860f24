"""Vela text-to-speech for Python, over libVela_ML's C interface.

    import vela
    with vela.Library() as lib:
        voice = lib.find_voice(lang="en-US", gender="female")
        lib.to_file("Hello from Vela.", "hello.wav", voice=voice)
        for block in lib.stream("Hello there.", voice=voice):
            for event in block.events:
                print(event.kind, event.index, event.name)

See Library, Stream, Player and Engine.
"""
from .errors import ERRORS, VelaError, error_name
from .formats import FORMATS, AudioFormat, as_array, audio_format, numpy_available, wave_bytes, wave_header, write_wave
from .library import Block, Domain, Event, Language, Library, Stream, Voice
from .player import Player, PlayerEvent
from .engine import Engine, init

__all__ = [
    "AudioFormat", "Block", "Domain", "Engine", "ERRORS", "Event", "FORMATS", "Language", "Library", "Player",
    "PlayerEvent", "Stream", "VelaError", "Voice", "as_array", "audio_format", "error_name", "init",
    "numpy_available", "wave_bytes", "wave_header", "write_wave",
]
__version__ = "4.0.1"
