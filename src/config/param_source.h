// Configuration parameter sources: a small open/get/set/close interface over
// configuration stores. Only INI files (kind 1) are built; the registry
// kinds 2..4 are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "config/ini_file.h"

namespace vela {

enum ConfigSourceKind : int32_t {
    CONFIG_SOURCE_INI = 1,
    CONFIG_SOURCE_HKCR = 2,
    CONFIG_SOURCE_HKCU = 3,
    CONFIG_SOURCE_HKLM = 4,
};

enum ConfigSourceMode : int32_t {
    CONFIG_MODE_READ = 1,
    CONFIG_MODE_WRITE = 2,
};

enum ConfigParamType : int32_t {
    CONFIG_PARAM_INT = 1,   // 32-bit integer, decimal text of at most 19 characters
    CONFIG_PARAM_TEXT = 2,  // NUL-terminated text
};

// An opened source; held through the handle filled in by the open call.
struct ConfigParamSource {
    int32_t nKind = 0;
    int32_t nMode = 0;
    std::string location;
    CIniFile ini;
};

// 0 on success; -1 for a null location, an unsupported kind or a file that
// cannot be read. *handle receives the source (close it with
// vCloseConfigParamSource).
int vOpenConfigParamSource(int32_t kind, const char *location, int32_t mode, ConfigParamSource **handle,
                           int32_t reserved);
// Reads one value. *size: capacity of value in bytes on entry; 4 for an
// integer or length + 1 for a text on success. 0 or -1.
int vGetConfigParam(ConfigParamSource *handle, const char *key, int32_t paramType, void *value, int32_t *size,
                    const char *section, int32_t reserved);
// Replaces the value of an existing item (integers as decimal text). 0 or -1.
int vSetConfigParam(ConfigParamSource *handle, const char *section, const char *key, int32_t paramType,
                    const void *value, int32_t size);
// Writes a source opened for writing back to its file, then frees it.
// 0, or -1 when the write-back fails.
int vCloseConfigParamSource(ConfigParamSource *handle);

// Owner of an opened source: closes it when it goes.
struct ConfigSourceCloser {
    void operator()(ConfigParamSource *s) const { vCloseConfigParamSource(s); }
};
using ConfigSourcePtr = std::unique_ptr<ConfigParamSource, ConfigSourceCloser>;

}  // namespace vela
