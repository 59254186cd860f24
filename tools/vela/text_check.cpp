// Code-page checks through iconv; markup through expat.
#include "text_check.h"

#include <expat.h>
#include <iconv.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vela_tool {
namespace {

// Answers three questions about a text: whether it converts from its code page to UTF-8, where its
// markup stops being well formed, and which voice requests its spoken parts fall under. Both
// markup passes expect the UTF-8 that the conversion yields. The voice pass keeps a stack: a start
// tag pushes a copy of the top request with its own attributes laid over it, an end tag pops it,
// and text records the top.
const char *IconvName(int codePage) {
    switch (codePage) {
    case 936: return "GBK";
    case 950: return "BIG5";
    case 932: return "CP932";
    case 949: return "CP949";
    case 1252: return "CP1252";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    default: return "UTF-8";
    }
}

struct Iconv {
    iconv_t cd;
    explicit Iconv(const char *from) : cd(iconv_open("UTF-8", from)) {}
    ~Iconv() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

std::string Attribute(const XML_Char **attrs, const char *name) {
    for (int i = 0; attrs[i]; i += 2)
        if (strcmp(attrs[i], name) == 0) return attrs[i + 1];
    return {};
}

int32_t GenderValue(const std::string &g) {
    constexpr const char *kNames[] = {"female", "male", "neutral"};
    for (int32_t i = 0; i < 3; ++i)
        if (strcasecmp(g.c_str(), kNames[i]) == 0) return i;
    return -1;
}

// Years to the age classes baby, child, young, adult, old.
int32_t AgeClass(const std::string &years) {
    // Only leading digits are read, so "30 years" gives 30 and class 3. Anything that does not
    // start with a digit gives -1, and OnStart then keeps the inherited age.
    if (years.empty() || years[0] < '0' || years[0] > '9') return -1;
    const long y = strtol(years.c_str(), nullptr, 10);
    return y <= 2 ? 0 : y <= 11 ? 1 : y <= 17 ? 2 : y <= 59 ? 3 : 4;
}

struct VoiceScan {
    // The empty request at the bottom is not popped by OnEnd, so back() is valid at any depth.
    std::vector<VoiceRequest> stack{VoiceRequest()};
    std::vector<VoiceRequest> spoken;
};

bool SwitchesVoice(const XML_Char *name) {
    return strcmp(name, "speak") == 0 || strcmp(name, "voice") == 0 || strcmp(name, "p") == 0 || strcmp(name, "s") == 0;
}

void OnStart(void *user, const XML_Char *name, const XML_Char **attrs) {
    auto *scan = static_cast<VoiceScan *>(user);
    if (!SwitchesVoice(name)) return;
    VoiceRequest r = scan->stack.back();
    if (const std::string lang = Attribute(attrs, "xml:lang"); !lang.empty()) r.lang = lang;
    if (strcmp(name, "voice") == 0) {
        if (const int32_t g = GenderValue(Attribute(attrs, "gender")); g >= 0) r.gender = g;
        if (const int32_t a = AgeClass(Attribute(attrs, "age")); a >= 0) r.age = a;
        const std::string names = Attribute(attrs, "name");
        // Keeps the first of several names separated by spaces; without a space, find gives npos
        // and the whole string stays.
        if (!names.empty()) r.name = names.substr(0, names.find(' '));
    }
    scan->stack.push_back(r);
}

void OnEnd(void *user, const XML_Char *name) {
    auto *scan = static_cast<VoiceScan *>(user);
    if (SwitchesVoice(name) && scan->stack.size() > 1) scan->stack.pop_back();
}

void OnText(void *user, const XML_Char *s, int len) {
    auto *scan = static_cast<VoiceScan *>(user);
    bool text = false;
    // Indentation between elements is not speech, so an element holding only white space and
    // children adds no request.
    for (int i = 0; i < len && !text; ++i) text = !strchr(" \t\r\n", s[i]);
    if (!text) return;
    const VoiceRequest &r = scan->stack.back();
    if (std::find(scan->spoken.begin(), scan->spoken.end(), r) == scan->spoken.end()) scan->spoken.push_back(r);
}

struct Parser {
    // The encoding named here overrides the document's own XML declaration, which may still name
    // the code page the text was converted from.
    XML_Parser p = XML_ParserCreate("UTF-8");
    ~Parser() {
        if (p) XML_ParserFree(p);
    }
};

bool Parse(XML_Parser p, const std::string &utf8) {
    // Fed in pieces: the length argument is an int.
    constexpr size_t kPiece = 1 << 20;
    for (size_t at = 0;; at += kPiece) {
        const size_t n = at < utf8.size() ? std::min(kPiece, utf8.size() - at) : 0;
        // Without the final flag expat would not report elements left open at the end. An empty
        // text still gets one call, with length 0.
        const bool last = at + n >= utf8.size();
        if (XML_Parse(p, utf8.data() + at, static_cast<int>(n), last) != XML_STATUS_OK) return false;
        if (last) return true;
    }
}

}  // namespace

bool ToUtf8(const std::string &text, int codePage, std::string *utf8, size_t *badOffset) {
    Iconv conv(IconvName(codePage));
    utf8->clear();
    *badOffset = 0;
    // When iconv does not know the code page the text cannot be judged, so it is passed on
    // unchanged and counts as valid.
    if (conv.cd == reinterpret_cast<iconv_t>(-1)) {
        *utf8 = text;
        return true;
    }
    char *in = const_cast<char *>(text.data());
    size_t inLeft = text.size();
    char out[4096];
    while (inLeft > 0) {
        char *o = out;
        size_t outLeft = sizeof out;
        const size_t rc = iconv(conv.cd, &in, &inLeft, &o, &outLeft);
        utf8->append(out, static_cast<size_t>(o - out));
        // E2BIG only means that the output buffer is full and another round is due. Other errors
        // stop at the failing unit: 100 bytes with 40 left give offset 60.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            *badOffset = text.size() - inLeft;
            return false;
        }
    }
    return true;
}

bool LooksLikeMarkup(const std::string &utf8) {
    size_t i = utf8.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < utf8.size() && strchr(" \t\r\n", utf8[i])) ++i;
    return i < utf8.size() && utf8[i] == '<';
}

std::string MarkupError(const std::string &utf8) {
    Parser parser;
    if (!parser.p || Parse(parser.p, utf8)) return {};
    // expat counts lines from 1 but columns from 0, hence the + 1.
    return "line " + std::to_string(XML_GetCurrentLineNumber(parser.p)) + ", column " +
           std::to_string(XML_GetCurrentColumnNumber(parser.p) + 1) + ": " +
           XML_ErrorString(XML_GetErrorCode(parser.p));
}

std::vector<VoiceRequest> ReadMarkupVoices(const std::string &utf8) {
    VoiceScan scan;
    Parser parser;
    if (!parser.p) return {};
    XML_SetUserData(parser.p, &scan);
    XML_SetElementHandler(parser.p, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.p, OnText);
    Parse(parser.p, utf8);
    return scan.spoken;
}

}  // namespace vela_tool
