// Keeps caller text away from inputs that make espeak-ng 1.51 read freed
// memory. A character that a voice would spell through a second language
// (a letter of another script standing alone, a conjoining Hangul jamo, a
// letter the second language has no name for) frees that language's tables
// while they are still read. Such characters are replaced by spaces before
// the text reaches espeak-ng. A word that mixes scripts is spelled letter by
// letter, which takes the same path, so a space also parts two letters of
// different scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vela_espeak {

// Rewrites a clause (UTF-8 text and the caller offset of each of its
// characters) for the espeak-ng voice (a name such as "cmn-latn-pinyin+f3"):
// every character unsafe for it becomes a space, and a space is put between
// letters of different scripts (it takes the offset of the letter after it).
// Returns how many characters were replaced. A voice of a language the
// guard has no entry for is guarded against every character unsafe for any
// voice. When charPos does not hold one offset per
// character, offsets are left alone.
size_t GuardClause(const std::string &voice, std::string *text, std::vector<uint32_t> *charPos);

}  // namespace vela_espeak
