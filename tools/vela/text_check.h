// Checks vela speak makes on a text before the library reads it: that it is
// valid in the code page it is read in, where its markup fails (line and
// column), and which voices its markup asks for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vela_tool {

// The text in UTF-8. False when it is not valid in the code page; then
// *badOffset is the byte offset of the first unit that is not.
bool ToUtf8(const std::string &text, int codePage, std::string *utf8, size_t *badOffset);

// Whether the text reads as a markup document (its first character, after
// white space and a byte-order mark, is "<").
bool LooksLikeMarkup(const std::string &utf8);

// The first well-formedness error of a markup document in UTF-8, as
// "line 3, column 7: mismatched tag"; empty when the document is well formed.
std::string MarkupError(const std::string &utf8);

// What the markup asks of the voice for a stretch of text (empty or -1:
// not given, the settings' voice).
struct VoiceRequest {
    std::string lang;
    int32_t gender = -1;
    int32_t age = -1;
    std::string name;
    bool operator==(const VoiceRequest &o) const {
        return lang == o.lang && gender == o.gender && age == o.age && name == o.name;
    }
    bool Empty() const { return lang.empty() && gender < 0 && age < 0 && name.empty(); }
};
// The distinct requests under which the document has text to speak, in
// order: speak, voice, p and s elements with their language and voice
// attributes, inherited as the elements nest.
std::vector<VoiceRequest> ReadMarkupVoices(const std::string &utf8);

}  // namespace vela_tool
