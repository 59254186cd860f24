"""python3 -m vela: speak into a file or on the sound card, list voices."""
from __future__ import annotations

import argparse
import sys
from typing import List, Optional

from .errors import VelaError
from .formats import FORMATS, audio_format
from .library import Library
from .player import Player


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="python3 -m vela", description="Vela text-to-speech.")
    p.add_argument("--lib", metavar="DIR", help="voice directory or HOST:PORT of a server "
                   "(default: LibPath4 of Vela.cfg)")
    p.add_argument("--library-file", metavar="FILE", help="libVela_ML.so to load")
    sub = p.add_subparsers(dest="command", required=True)
    s = sub.add_parser("speak", help="speak a text into a file (-o) or on the sound card")
    s.add_argument("text", nargs="+", help="the text")
    s.add_argument("-o", "--output", metavar="FILE", help="write the audio here (else play it)")
    s.add_argument("--voice", help="voice name or ID")
    s.add_argument("--lang", help="language tag or value (chooses the voice with --gender)")
    s.add_argument("--gender", choices=("female", "male", "neutral"))
    s.add_argument("--format", default="0", help="audio format: " + ", ".join(f.name for f in FORMATS))
    s.add_argument("--raw", action="store_true", help="write headerless audio")
    s.add_argument("--ssml", action="store_true", help="the text is an SSML document")
    for level in ("pitch", "speed", "volume"):
        s.add_argument(f"--{level}", type=int, metavar="0..9")
    sub.add_parser("voices", help="list the voices")
    return p


def main(argv: Optional[List[str]] = None) -> int:
    args = _parser().parse_args(argv)
    try:
        with Library(args.lib, library_file=args.library_file) as lib:
            if args.command == "voices":
                for v in lib.voices():
                    print(f"{v.name:<24} {v.id}  {v.language:>5}  {v.gender}")
                return 0
            text = " ".join(args.text)
            voice = args.voice
            if voice is None and (args.lang or args.gender):
                voice = lib.find_voice(lang=args.lang, gender=args.gender)
            opts = dict(voice=voice, pitch=args.pitch, speed=args.speed, volume=args.volume,
                        ssml=True if args.ssml else None)
            if args.output:
                fmt = audio_format(args.format)
                lib.to_file(text, args.output, format=fmt, wav=not args.raw, **opts)
                print(f"{args.output}: written")
            else:
                with Player(lib) as player:
                    player.play(text, wait=True, **opts)
        return 0
    except VelaError as e:
        print(f"vela: {e}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
