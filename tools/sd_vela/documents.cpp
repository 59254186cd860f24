// Building and mending the SSML documents.
#include "documents.h"

#include <cstring>

namespace sd_vela {
namespace {

// Builds an SSML document for each kind of message and reads mark names back out of one.
// PrepareSsml completes or wraps a whole message and, when spelling is on, passes the result
// through SpellText; the character, key and icon builders compose a body and hand it to Wrap. Wrap
// takes that body as finished markup, so plain text and attribute values must go through EscapeXml
// first. Nothing is kept between calls.
constexpr size_t kMaxMarkName = 200;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string Wrap(const std::string &body, const std::string &languageTag) {
    return "<speak version=\"1.0\" xml:lang=\"" + EscapeXml(languageTag) + "\">" + body + "</speak>";
}

// Whether the start tag [from, to) carries the attribute (a name followed
// by optional blanks and "=").
bool HasAttribute(const std::string &doc, size_t from, size_t to, const char *name) {
    const size_t n = strlen(name);
    for (size_t i = from; i + n <= to; ++i) {
        // The blank before the name keeps the tail of a longer name, such as "version" in
        // "myversion=", from matching. 'from' must be at least 1, or i - 1 would fall before the
        // string.
        if (doc.compare(i, n, name) != 0 || !IsSpace(doc[i - 1])) continue;
        size_t j = i + n;
        while (j < to && IsSpace(doc[j])) ++j;
        if (j < to && doc[j] == '=') return true;
    }
    return false;
}

// The end of the tag starting at 'at' (index of its '>'), quotes respected.
size_t TagEnd(const std::string &doc, size_t at) {
    char quote = 0;
    for (size_t i = at; i < doc.size(); ++i) {
        const char c = doc[i];
        // Inside quotes only the same quote character ends the value, so name="a>b" does not end
        // the tag at its inner '>'.
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return std::string::npos;
}

// Elements whose content may hold a say-as element (so text in them may be
// spelled); text anywhere else is left as it is.
bool AdmitsSayAs(const std::string &element) {
    static const char *const kParents[] = {"speak", "p", "s", "voice", "emphasis", "prosody", "audio"};
    for (const char *p : kParents)
        if (element == p) return true;
    return false;
}

// Each run of text directly inside an element that admits say-as becomes
// <say-as interpret-as="letters">run</say-as>.
std::string SpellText(const std::string &doc) {
    std::string out;
    std::string stack[64];
    size_t depth = 0;
    size_t i = 0;
    while (i < doc.size()) {
        if (doc[i] == '<') {
            const size_t end = TagEnd(doc, i);
            if (end == std::string::npos) return doc;  // the reader will refuse it as it is
            const std::string tag = doc.substr(i, end + 1 - i);
            out += tag;
            // Comments, processing instructions and empty elements have no content, so they are
            // not pushed; the top of the stack is meant to be the element that directly holds the
            // next run.
            const bool closing = tag.size() > 1 && tag[1] == '/';
            const bool special = tag.size() > 1 && (tag[1] == '?' || tag[1] == '!');
            const bool empty = tag.size() > 2 && tag[tag.size() - 2] == '/';
            if (closing) {
                if (depth) --depth;
            } else if (!special && !empty && depth < 64) {
                size_t n = 1;
                while (n < tag.size() && !IsSpace(tag[n]) && tag[n] != '>' && tag[n] != '/') ++n;
                stack[depth++] = tag.substr(1, n - 1);
            }
            i = end + 1;
            continue;
        }
        const size_t next = doc.find('<', i);
        const std::string run = doc.substr(i, next == std::string::npos ? std::string::npos : next - i);
        const bool blank = run.find_first_not_of(" \t\r\n") == std::string::npos;
        if (!blank && depth && AdmitsSayAs(stack[depth - 1]))
            out += "<say-as interpret-as=\"letters\">" + run + "</say-as>";
        else
            out += run;
        i = next == std::string::npos ? doc.size() : next;
    }
    return out;
}

}  // namespace

std::string EscapeXml(const std::string &text) {
    std::string out;
    // One pass over the input, so the '&' of an entity just written is not escaped again.
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string PrepareSsml(const std::string &message, const DocumentStyle &style) {
    size_t at = message.find("<speak");
    // Skips longer element names that merely begin with "speak": a match counts only when a blank,
    // '>' or '/' follows it.
    while (at != std::string::npos && at + 6 < message.size() && !IsSpace(message[at + 6]) && message[at + 6] != '>' &&
           message[at + 6] != '/')
        at = message.find("<speak", at + 6);
    const size_t end = at == std::string::npos ? std::string::npos : TagEnd(message, at);
    std::string doc;
    // The start tag is absent or never reaches its '>': the whole message is then plain text, and
    // "a < b" goes out as "a &lt; b".
    if (end == std::string::npos) {
        doc = Wrap(EscapeXml(message), style.languageTag);
    } else {
        std::string added;
        if (!HasAttribute(message, at + 6, end, "version")) added += " version=\"1.0\"";
        if (!HasAttribute(message, at + 6, end, "xml:lang"))
            added += " xml:lang=\"" + EscapeXml(style.languageTag) + "\"";
        // The additions go straight after the six characters of "<speak", so whatever precedes the
        // element and the attributes it already has are kept.
        doc = message.substr(0, at + 6) + added + message.substr(at + 6);
    }
    return style.spelling ? SpellText(doc) : doc;
}

std::string CharacterDocument(const std::string &character, int capitalMode, const std::string &languageTag) {
    const bool capital = character.size() == 1 && character[0] >= 'A' && character[0] <= 'Z';
    std::string body;
    if (capital && capitalMode == 1) body = "capital ";
    if (capital && capitalMode == 2) body = "<audio src=\"chime\"/>";
    // A space or a line break would be read as nothing: say what it is.
    if (character == " ")
        body += "space";
    else
        body += "<say-as interpret-as=\"letters\">" + EscapeXml(character) + "</say-as>";
    return Wrap(body, languageTag);
}

std::string KeyDocument(const std::string &key, const std::string &languageTag) {
    // Mode 0 keeps a one-byte key from being announced as a capital. A lone "_" or "-" is spelled
    // here instead of becoming a blank below, while "shift_a" goes on and becomes "shift a".
    if (key.size() == 1) return CharacterDocument(key, 0, languageTag);
    std::string words = key;
    for (char &c : words)
        if (c == '_' || c == '-') c = ' ';
    return Wrap(EscapeXml(words), languageTag);
}

std::string SoundIconDocument(const std::string &icon, const std::string &languageTag) {
    // The audio element's content plays only when its own item is missing.
    return Wrap("<audio src=\"" + EscapeXml(icon) + "\"><audio src=\"chime\"/></audio>", languageTag);
}

std::string MarkNameAt(const std::string &document, uint32_t at) {
    // 'at' must point just past an opening quote; zero is refused before at - 1 is read. An offset
    // that does not fit gives an empty name.
    if (at == 0 || at > document.size()) return {};
    const char quote = document[at - 1];
    if (quote != '"' && quote != '\'') return {};
    const size_t end = document.find(quote, at);
    if (end == std::string::npos) return {};
    // The longest entity below has six bytes, so 200 decoded characters need at most 200 * 6 =
    // 1200 raw bytes.
    const std::string raw = document.substr(at, std::min(end - at, kMaxMarkName * 6));
    static const std::pair<const char *, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string name;
    for (size_t i = 0; i < raw.size() && name.size() < kMaxMarkName; ++i) {
        bool decoded = false;
        if (raw[i] == '&') {
            for (const auto &e : kEntities)
                if (raw.compare(i, strlen(e.first), e.first) == 0) {
                    name += e.second;
                    // Moves to the entity's last byte and the loop's ++i steps past it: in
                    // "a&amp;b" i goes from 1 to 5, then to 6, giving "a&b".
                    i += strlen(e.first) - 1;
                    decoded = true;
                    break;
                }
        }
        if (decoded) continue;
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        name += c < 0x20 || c == 0x7F ? ' ' : raw[i];
    }
    return name;
}

}  // namespace sd_vela
