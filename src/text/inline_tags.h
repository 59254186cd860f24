// The inline tag reader: plain text with short control tags between
// backslashes (\pitch=3\, \pause=500\, \sound=ding.wav\ ...) becomes one
// segment whose insert items mark each well-formed tag. Anything that is not
// a well-formed tag is text; the reader fails only for lack of memory.
#pragma once

#include <cstdint>

#include "text/segment.h"

namespace vela {

// TextReader: one segment as ReadPlainText makes it, with the tag items.
int32_t ReadInlineText(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst);

// Reads the tag opened by the backslash at pos (text of items.segment(), in
// its Config.nCodePage) and appends its items. Returns where the scan goes
// on: after the tag, at the closing backslash of an audio tag, one
// character after pos for a malformed tag, after the backslash when no
// keyword matches.
const char *ReadInlineTag(const char *pos, ItemAppender &items);

// The shared reader of the six one-digit tags: keyword at after (just past
// the opening backslash at open), value -1 when empty or one digit in
// [lowest, highest], then the closing backslash.
const char *ReadValueTag(const char *keyword, uint16_t kind, int32_t lowest, int32_t highest, const char *after,
                         int32_t codePage, const char *open, ItemAppender &items);

}  // namespace vela
