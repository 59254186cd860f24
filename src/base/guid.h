// Voice IDs: 16-byte GUIDs exchanged as 36-character text
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
#pragma once

#include <vela/tts_engine.h>

namespace vela {

constexpr int kGuidTextLen = 36;

// Parses the text form (hex digits of either case, no braces). Fails for
// null, text longer than 36 characters, a missing '-' or a non-hex digit;
// *out is written only on success.
bool ParseGuidText(const char *text, VelaGuid *out);
// Writes the upper-case text form and its terminator (37 bytes).
void FormatGuidText(const VelaGuid &guid, char out[kGuidTextLen + 1]);
bool GuidEqual(const VelaGuid &a, const VelaGuid &b);

}  // namespace vela
