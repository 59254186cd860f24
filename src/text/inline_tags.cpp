// The inline tag reader. A tag is a backslash, a keyword ending in "=", a
// value and a closing backslash; keywords ignore the case of a..z and are
// tried in table order. Positions and lengths are bytes; a character is what
// NextChar reads in the segment's code page, so the same tags work in
// double-byte, UTF-8 and UTF-16 text. Every step over a character is the
// step NextChar took: a malformed UTF-8 sequence may read as a backslash
// and be longer than one byte.
#include "text/inline_tags.h"

#include <cstring>

#include "text/text.h"

namespace vela {
namespace {

constexpr uint32_t kBackslash = '\\';

enum class TagForm { Value, Audio, Pause, Reset, Read };

struct TagKeyword {
    const char *keyword;
    TagForm form;
    uint16_t kind;
    int32_t lowest;  // value tags: accepted digit range
    int32_t highest;
};

constexpr TagKeyword kTagKeywords[] = {
    {"punc=", TagForm::Value, INSERT_PUNC, 0, 1},   {"digit=", TagForm::Value, INSERT_DIGIT, 0, 3},
    {"eng=", TagForm::Value, INSERT_ENG, 0, 3},     {"volume=", TagForm::Value, INSERT_VOLUME, 0, 9},
    {"pitch=", TagForm::Value, INSERT_PITCH, 0, 9}, {"speed=", TagForm::Value, INSERT_SPEED, 0, 9},
    {"s=", TagForm::Audio, INSERT_AUDIO, 0, 0},     {"a=", TagForm::Audio, INSERT_AUDIO, 0, 0},
    {"sound=", TagForm::Audio, INSERT_AUDIO, 0, 0}, {"audio=", TagForm::Audio, INSERT_AUDIO, 0, 0},
    {"pause=", TagForm::Pause, INSERT_PAUSE, 0, 0}, {"reset=", TagForm::Reset, INSERT_RESET, 0, 0},
    {"read=", TagForm::Read, INSERT_READ, 0, 0},
};

// Value lengths in characters of one code unit: a pause of 1..5 digits, a
// reading word of 1..7 (so 1..7 bytes in a double-byte or UTF-8 text, and
// 2..14 bytes in UTF-16).
constexpr uint32_t kPauseMaxUnits = 5;
constexpr uint32_t kReadMaxUnits = 7;
constexpr uint32_t kPauseMaxMs = 10000;
constexpr int kAudioKeywordMax = 6;

// Where one tag is read: the segment's text, its code page and the width of
// one backslash (two bytes in UTF-16).
struct TagScan {
    const char *base;
    int32_t cp;
    uint32_t width;
    ItemAppender &items;

    uint32_t Offset(const char *p) const { return static_cast<uint32_t>(p - base); }
    bool AtEnd(const char *p) const { return StartsWithNoCase(p, nullptr, cp); }
    uint32_t Peek(const char *p) const { return NextChar(&p, cp); }
    const char *Skip(const char *p, size_t chars) const {
        while (chars--) NextChar(&p, cp);
        return p;
    }
    // Just past the character at p.
    const char *After(const char *p) const { return Skip(p, 1); }
    // The next backslash at or after p, or null when the text ends first.
    const char *FindBackslash(const char *p) const {
        while (!AtEnd(p)) {
            if (Peek(p) == kBackslash) return p;
            NextChar(&p, cp);
        }
        return nullptr;
    }
    // The value after a keyword, up to the next backslash (*close), when it
    // is 1..maxUnits code units long; null otherwise.
    const char *BoundedValue(const char *after, const char *keyword, uint32_t maxUnits, const char **close) const {
        const char *value = Skip(after, strlen(keyword));
        *close = FindBackslash(value);
        if (!*close) return nullptr;
        uint32_t bytes = Offset(*close) - Offset(value);
        return (bytes < width || bytes > maxUnits * width) ? nullptr : value;
    }
    // A malformed tag is text: the scan goes on one character after it.
    const char *Malformed(const char *open) const { return After(open); }
};

uint32_t WidthOf(int32_t cp) { return IsWideCodePage(cp) ? 2 : 1; }

const char *ReadAudioTag(const TagScan &s, const char *open, const char *after) {
    // The keywords all end in "=": the reference starts after the first one.
    const char *ref = after;
    for (int i = 0; i < kAudioKeywordMax; ++i)
        if (NextChar(&ref, s.cp) == '=') break;
    const char *close = s.FindBackslash(ref);
    if (!close) return s.Malformed(open);
    s.items.Append(s.Offset(open), s.Offset(close) - s.Offset(open), INSERT_AUDIO, INSERT_START, s.Offset(ref),
                   s.Offset(close) - s.Offset(ref));
    s.items.Append(s.Offset(close), 0, INSERT_AUDIO, INSERT_END);
    // The closing backslash is looked at again: it may open a further tag.
    return close;
}

const char *ReadPauseTag(const TagScan &s, const char *open, const char *after) {
    const char *close = nullptr;
    const char *value = s.BoundedValue(after, "pause=", kPauseMaxUnits, &close);
    if (!value) return s.Malformed(open);
    // Only decimal digits make a pause.
    int32_t digits = 0;
    for (const char *p = value; p < close; ++digits) {
        uint32_t c = NextChar(&p, s.cp);
        if (c < '0' || c > '9') return s.Malformed(open);
    }
    uint32_t ms = ParseDigits(value, digits, s.cp);
    if (ms > kPauseMaxMs) return s.Malformed(open);
    const char *end = s.After(close);
    s.items.Append(s.Offset(open), s.Offset(end) - s.Offset(open), INSERT_PAUSE, ms);
    return end;
}

const char *ReadResetTag(const TagScan &s, const char *open, const char *after) {
    const char *p = s.Skip(after, strlen("reset="));
    if (s.Peek(p) != kBackslash) return s.Malformed(open);
    const char *end = s.After(p);
    s.items.Append(s.Offset(open), s.Offset(end) - s.Offset(open), INSERT_RESET, 0);
    return end;
}

const char *ReadReadTag(const TagScan &s, const char *open, const char *after) {
    const char *close = nullptr;
    const char *value = s.BoundedValue(after, "read=", kReadMaxUnits, &close);
    if (!value) return s.Malformed(open);
    uint32_t bytes = s.Offset(close) - s.Offset(value);
    s.items.Append(s.Offset(open), s.Offset(close) - s.Offset(open), INSERT_READ, 0, s.Offset(value), bytes);
    return s.After(close);
}

}  // namespace

const char *ReadValueTag(const char *keyword, uint16_t kind, int32_t lowest, int32_t highest, const char *after,
                         int32_t codePage, const char *open, ItemAppender &items) {
    const TagScan s{items.segment()->pTextBase, codePage, WidthOf(codePage), items};
    const char *p = s.Skip(after, strlen(keyword));
    uint32_t value = 0xFFFFFFFFu;  // an empty value: "no value given"
    if (s.Peek(p) != kBackslash) {
        int32_t digit = static_cast<int32_t>(NextChar(&p, codePage) - '0');
        if (digit < lowest || digit > highest || s.Peek(p) != kBackslash) return s.Malformed(open);
        value = static_cast<uint32_t>(digit);
    }
    const char *end = s.After(p);
    items.Append(s.Offset(open), s.Offset(end) - s.Offset(open), kind, value);
    return end;
}

const char *ReadInlineTag(const char *pos, ItemAppender &items) {
    const TextSegment *seg = items.segment();
    const int32_t cp = seg->Config.nCodePage;
    const TagScan s{seg->pTextBase, cp, WidthOf(cp), items};
    const char *after = pos;
    NextChar(&after, cp);
    for (const TagKeyword &k : kTagKeywords) {
        if (!StartsWithNoCase(after, k.keyword, cp)) continue;
        switch (k.form) {
        case TagForm::Value: return ReadValueTag(k.keyword, k.kind, k.lowest, k.highest, after, cp, pos, items);
        case TagForm::Audio: return ReadAudioTag(s, pos, after);
        case TagForm::Pause: return ReadPauseTag(s, pos, after);
        case TagForm::Reset: return ReadResetTag(s, pos, after);
        case TagForm::Read: return ReadReadTag(s, pos, after);
        }
    }
    return after;
}

int32_t ReadInlineText(const char *buf, uint32_t len, const VelaConfig *config, TextSegment **ppFirst) {
    TextSegment *seg = NewTextSegment(buf, 0, len, *config);
    *ppFirst = seg;
    if (!seg) return ERR_MEMORY;
    const int32_t cp = config->nCodePage;
    ItemAppender items(seg);
    const char *p = buf;
    while (!StartsWithNoCase(p, nullptr, cp)) {
        const char *here = p;
        if (NextChar(&p, cp) == kBackslash) p = ReadInlineTag(here, items);
    }
    seg->dwTextLen = static_cast<uint32_t>(p - buf);
    seg->CurConfig = seg->Config;
    return ERR_NONE;
}

}  // namespace vela
