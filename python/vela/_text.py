"""The caller's text as the library sees it (UTF-8 bytes) and the way back
from byte offsets to str indices."""
from __future__ import annotations

import bisect
import re
from array import array

from .errors import CODES, VelaError

_WORD = re.compile(r"\w+|\S")


class Text:
    """A str encoded for the library, with byte offsets mapped back."""

    def __init__(self, text: str, call: str):
        if isinstance(text, bytes):
            try:
                text = text.decode("utf-8")
            except UnicodeDecodeError as e:
                raise VelaError(CODES["ERR_INVALIDPARAM"], call, f"text is not UTF-8: {e}") from None
        if not isinstance(text, str):
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, f"text must be str, not {type(text).__name__}")
        if "\0" in text:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, "text holds a NUL character")
        try:
            self.data = text.encode("utf-8")
        except UnicodeEncodeError as e:
            raise VelaError(CODES["ERR_INVALIDPARAM"], call, f"text cannot be encoded: {e}") from None
        self.text = text
        self._starts = None
        if len(self.data) != len(text):
            # Byte offset of every character, built only for non-ASCII text.
            starts = array("L")
            pos = 0
            for ch in text:
                starts.append(pos)
                pos += len(ch.encode("utf-8")) if ord(ch) > 0x7F else 1
            self._starts = starts

    def index(self, byte_offset: int) -> int:
        """The str index of the character holding this byte offset (the
        text's length for an offset at or past its end)."""
        if byte_offset >= len(self.data):
            return len(self.text)
        if self._starts is None:
            return max(0, byte_offset)
        return max(0, bisect.bisect_right(self._starts, byte_offset) - 1)

    def word_length(self, index: int) -> int:
        """Characters of the word starting at a str index."""
        m = _WORD.match(self.text, index)
        return len(m.group(0)) if m else 0

    def mark_name(self, index: int) -> str:
        """The mark name starting at a str index (it runs to its closing
        quote in markup)."""
        end = index
        while end < len(self.text) and self.text[end] not in "\"'<>":
            end += 1
        return self.text[index:end]
