// A clause of the reading plan turned into the text Flite reads: ASCII only
// (Flite's English front end reads bytes), typographic punctuation and
// accented Latin letters brought to their ASCII forms, other characters
// left out as spaces; with punctuation mode 1 each punctuation mark is
// spelled out as its name; in spelling mode letters are upper case, so that
// a lone "a" is read as the letter, not the article. Each byte remembers the
// offset in the caller's text it came from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vela_flite {

struct ClauseText {
    std::string text;
    std::vector<uint32_t> origin;  // per byte of text: offset from the text base
};

// text: UTF-8; charPos: per character, its offset from the text base.
ClauseText MakeClauseText(const std::string &text, const std::vector<uint32_t> &charPos, bool speakPunctuation,
                          bool spellLetters);

}  // namespace vela_flite
