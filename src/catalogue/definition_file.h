// The definition-file reader: element search over raw bytes (tags compared
// without regard to case, no attributes, entities or comments) and typed
// readers for text, integers and paths on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vela {

// A byte range of a definition file's text.
struct TextRange {
    const char *begin = nullptr;
    const char *end = nullptr;
    size_t size() const { return static_cast<size_t>(end - begin); }
};

enum class ElementResult : int32_t {
    Found = 0,
    Missing = 1,       // no opening tag in the range
    Unterminated = 2,  // no closing tag before the end of the range
    Nested = 3,        // a second opening tag before the closing tag
};

// Finds <tag>content</tag> within range: *content is the text between the
// first opening tag and the next closing tag; *after points past the closing
// tag. Both are written only when the element is found.
ElementResult FindElement(TextRange range, const char *tag, TextRange *content, const char **after = nullptr);

enum class ReadResult : int32_t {
    Ok = 0,
    Missing = 1,  // also a nested or unterminated element
    TooLong = 2,
};

// text(n): content copied (NUL-terminated) when shorter than n bytes.
ReadResult ReadTextElement(TextRange range, const char *tag, char *out, size_t n);
// integer: content shorter than VELA_PATH_LEN bytes, leading-digits rule (optional
// blanks and sign, digits up to the first other character), clamped to 32 bits.
ReadResult ReadIntegerElement(TextRange range, const char *tag, int32_t *out);
// path: content of at most 259 bytes, '\' read as '/'. A relative path (not
// empty, not beginning with '/', second character not ':') is joined to dir
// with '/'; the result must stay below VELA_PATH_LEN bytes.
ReadResult ReadPathElement(TextRange range, const char *tag, const std::string &dir, std::string *out);

// Skips carriage returns, line feeds, spaces and tabs.
const char *SkipLineBlanks(const char *p, const char *end);

}  // namespace vela
