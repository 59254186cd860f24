/*
 * Turns a clause's UTF-8 text into ASCII while keeping, for each byte produced, the caller's
 * offset of the character it came from. MakeClauseText decodes one character at a time with
 * NextChar, folds it with AsciiFor and appends the result through Put, which extends text and
 * origin together. The two must stay equal in length, because a word's byte position in text is
 * used as an index into origin.
 */
#include "clause_text.h"

#include <cstring>

namespace vela_flite {
namespace {

struct PunctuationName {
    char c;
    const char *name;
};
// Holds every mark IsClauseMark accepts, so with punctuation spoken those marks are always
// replaced by names.
constexpr PunctuationName kPunctuationNames[] = {
    {'.', "period"},        {',', "comma"},        {'!', "exclamation mark"},
    {'?', "question mark"}, {';', "semicolon"},    {':', "colon"},
    {'\'', "apostrophe"},   {'"', "quote"},        {'(', "left paren"},
    {')', "right paren"},   {'[', "left bracket"}, {']', "right bracket"},
    {'{', "left brace"},    {'}', "right brace"},  {'-', "dash"},
    {'/', "slash"},         {'\\', "backslash"},   {'@', "at"},
    {'#', "number sign"},   {'$', "dollar"},       {'%', "percent"},
    {'&', "and"},           {'*', "star"},         {'+', "plus"},
    {'=', "equals"},        {'<', "less than"},    {'>', "greater than"},
    {'_', "underscore"},    {'|', "bar"},          {'~', "tilde"},
    {'^', "caret"},         {'`', "back quote"},
};

// ASCII forms of the Latin-1 letters U+00C0..U+00FF (the two signs among
// them read as spaces).
constexpr char kLatin1[] =
    "AAAAAAACEEEEIIII"
    "DNOOOOO OUUUUYTs"
    "aaaaaaaceeeeiiii"
    "dnooooo ouuuuyty";

// The ASCII text a character is read as; empty: read as a space.
std::string AsciiFor(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c >= 0xC0 && c <= 0xFF) {
        const char a = kLatin1[c - 0xC0];
        // One character may give several bytes; these replace the single letter the table has at
        // the same place.
        if (c == 0xC6) return "AE";
        if (c == 0xE6) return "ae";
        if (c == 0xDF) return "ss";
        return a ? std::string(1, a) : std::string();
    }
    switch (c) {
    case 0x2018:
    case 0x2019:
    case 0x201B:
    case 0x2032: return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033: return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212: return "-";
    case 0x2026: return "...";
    case 0x3002: return ".";
    case 0xFF0C:
    case 0x3001: return ",";
    case 0xFF01: return "!";
    case 0xFF1F: return "?";
    case 0xFF1B: return ";";
    case 0xFF1A: return ":";
    default: return {};
    }
}

// Decodes one UTF-8 character at s[i]; advances i. Bad bytes read as U+FFFD.
char32_t NextChar(const std::string &s, size_t &i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    const int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // A stray or cut-off lead byte uses up one byte only, so decoding resumes at the next one.
    if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's value bits. For C3 A9, C3 & 1F = 3, then (3 << 6) | 29 hex =
    // E9 hex, which AsciiFor reads as "e".
    char32_t c = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(len);
    return c;
}

bool IsClauseMark(char c) { return c == '.' || c == ',' || c == '!' || c == '?' || c == ';' || c == ':'; }

void Put(ClauseText &out, const std::string &s, uint32_t pos) {
    out.text += s;
    out.origin.insert(out.origin.end(), s.size(), pos);
}

}  // namespace

ClauseText MakeClauseText(const std::string &text, const std::vector<uint32_t> &charPos, bool speakPunctuation,
                          bool spellLetters) {
    ClauseText out;
    size_t i = 0;
    for (size_t n = 0; i < text.size(); ++n) {
        const char32_t c = NextChar(text, i);
        // Characters beyond the end of charPos take its last offset, or 0 if it is empty.
        const uint32_t pos = n < charPos.size() ? charPos[n] : (charPos.empty() ? 0 : charPos.back());
        std::string a = AsciiFor(c);
        // Every character yields at least one byte, so unknown ones still separate the words
        // around them.
        if (a.empty() || (a.size() == 1 && static_cast<unsigned char>(a[0]) < 0x20)) a = " ";
        for (char ch : a) {
            const PunctuationName *p = nullptr;
            for (const PunctuationName &k : kPunctuationNames)
                if (k.c == ch) p = &k;
            if (speakPunctuation && p) {
                // The spaces keep the name apart from its neighbours, and all its bytes share one
                // offset: a comma becomes the 7 bytes " comma ".
                Put(out, std::string(" ") + p->name + " ", pos);
            } else {
                // A mark standing alone after a spelled character would be read out.
                if (IsClauseMark(ch) && out.text.size() > 1 && out.text.back() == ' ') {
                    out.text.pop_back();
                    // Dropped together with the space to keep both lengths equal: "a ." becomes
                    // "a." with two origins.
                    out.origin.pop_back();
                }
                // Runs after folding, so an accented "é" is spelled as "E"; punctuation names stay
                // in lower case.
                if (spellLetters && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
                Put(out, std::string(1, ch), pos);
            }
        }
    }
    return out;
}

}  // namespace vela_flite
