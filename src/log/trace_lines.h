// The detail-level trace lines that the call frame and the session start both
// write: the caller's text and the settings line.
#pragma once

#include <cstdint>

#include <vela/vela.h>

namespace vela {

// The caller's text in its code page: UTF-16LE converted to UTF-8, UTF-16BE
// never (a fixed line says so), any other page as its bytes. Nothing for a
// null text or when the detail level is off.
void LogCallerText(const char *text, int32_t codePage);
// The settings line of a record; global marks the global settings record.
void LogSettingsLine(const VelaConfig &c, bool global);

}  // namespace vela
