// Element search and typed readers over the raw bytes of a definition file.
#include "catalogue/definition_file.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <vela/vela.h>

#include "base/path.h"

namespace vela {
namespace {

// Folds ASCII letters by hand, so the result does not depend on the locale and bytes above 127
// must match exactly.
inline char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the bytes at p (before end) spell pattern, ASCII case ignored.
bool MatchesAt(const char *p, const char *end, const std::string &pattern) {
    // The range need not end in a zero byte, so the remaining length is checked before any byte is
    // compared.
    if (static_cast<size_t>(end - p) < pattern.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (FoldLower(p[i]) != FoldLower(pattern[i])) return false;
    return true;
}

const char *Search(const char *from, const char *end, const std::string &pattern) {
    for (const char *p = from; p < end; ++p)
        if (MatchesAt(p, end, pattern)) return p;
    return nullptr;
}

}  // namespace

ElementResult FindElement(TextRange range, const char *tag, TextRange *content, const char **after) {
    // The brackets are part of the pattern, so a search for "Name" finds "<Name>" but not the end
    // of "<EnglishName>".
    const std::string open = std::string("<") + tag + ">";
    const std::string close = std::string("</") + tag + ">";
    const char *start = Search(range.begin, range.end, open);
    if (!start) return ElementResult::Missing;
    const char *body = start + open.size();
    const char *stop = Search(body, range.end, close);
    if (!stop) return ElementResult::Unterminated;
    // A second opening tag before the closing one makes the pairing ambiguous: "<A>x<A>y</A>" is
    // reported as Nested instead of yielding "x<A>y".
    if (Search(body, stop, open)) return ElementResult::Nested;
    content->begin = body;
    content->end = stop;
    if (after) *after = stop + close.size();
    return ElementResult::Found;
}

ReadResult ReadTextElement(TextRange range, const char *tag, char *out, size_t n) {
    TextRange c;
    if (FindElement(range, tag, &c) != ElementResult::Found) return ReadResult::Missing;
    // Equal length is refused too, because the terminator needs a byte: a 32-byte buffer takes at
    // most 31 bytes of content.
    if (c.size() >= n) return ReadResult::TooLong;
    memcpy(out, c.begin, c.size());
    out[c.size()] = '\0';
    return ReadResult::Ok;
}

ReadResult ReadIntegerElement(TextRange range, const char *tag, int32_t *out) {
    char text[VELA_PATH_LEN];
    ReadResult r = ReadTextElement(range, tag, text, sizeof text);
    if (r != ReadResult::Ok) return r;
    errno = 0;
    // strtoll saturates on overflow, so the clamps below also hold for very long numbers:
    // "3000000000" becomes 2147483647. Content without leading digits reads as 0 and still counts
    // as Ok.
    long long v = strtoll(text, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *out = static_cast<int32_t>(v);
    return ReadResult::Ok;
}

ReadResult ReadPathElement(TextRange range, const char *tag, const std::string &dir, std::string *out) {
    char text[VELA_PATH_LEN];
    ReadResult r = ReadTextElement(range, tag, text, sizeof text);
    if (r != ReadResult::Ok) return r;
    ToForwardSlashes(text);
    // The first test also guards text[1], which is read only when text[0] is not the terminator.
    // "lib/x.so" in "/v" becomes "/v/lib/x.so", while "C:/x" and empty content stay as they are.
    bool relative = text[0] != '\0' && text[0] != '/' && text[1] != ':';
    std::string path = relative ? dir + "/" + text : std::string(text);
    if (path.size() >= VELA_PATH_LEN) return ReadResult::TooLong;
    *out = path;
    return ReadResult::Ok;
}

const char *SkipLineBlanks(const char *p, const char *end) {
    while (p < end && (*p == '\r' || *p == '\n' || *p == ' ' || *p == '\t')) ++p;
    return p;
}

}  // namespace vela
