// The SSML documents the library reads for each kind of message. Speech
// Dispatcher sends "<speak>" without the version and language our SSML
// reader requires: they are added here, the reader's rule stays. CHAR, KEY
// and SOUND_ICON become small documents of their own.
#pragma once

#include <cstdint>
#include <string>

namespace sd_vela {

struct DocumentStyle {
    std::string languageTag;  // xml:lang when the document has none
    bool spelling = false;    // every run of text spelled letter by letter
};

// The message as a document the SSML reader accepts: the first <speak>
// start tag gets version="1.0" and xml:lang when it lacks them; text with no
// speak element is escaped and wrapped in one.
std::string PrepareSsml(const std::string &message, const DocumentStyle &style);
// One character, spelled; a capital is announced as cap_let_recogn asks
// ("spell": "capital" before it, "icon": the chime item before it).
std::string CharacterDocument(const std::string &character, int capitalMode, const std::string &languageTag);
// A key name (a, shift_a, control_alt_delete, kp-enter ...) read as words.
std::string KeyDocument(const std::string &key, const std::string &languageTag);
// The audio item of the icon's name, or the chime item when there is none.
std::string SoundIconDocument(const std::string &icon, const std::string &languageTag);

// The name of the mark whose name starts at byte offset 'at' of the
// document (what the library reports for a mark): the attribute value up to
// its closing quote, entities decoded, control characters made spaces.
std::string MarkNameAt(const std::string &document, uint32_t at);

std::string EscapeXml(const std::string &text);

}  // namespace sd_vela
