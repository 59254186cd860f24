// Parameter sources over INI files: open reads the file at once, get and set
// work on the loaded lines, close writes a writable source back.
#include "config/param_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "log/log_writer.h"

namespace vela {
namespace {

// Integer values are at most 19 characters of decimal text.
constexpr int kIntTextMax = 19;

}  // namespace

// The caller owns the source once 0 is returned. With a non-null handle, any failure leaves
// *handle null, so a stale pointer cannot be mistaken for an opened source.
int vOpenConfigParamSource(int32_t kind, const char *location, int32_t mode, ConfigParamSource **handle,
                           int32_t /*reserved*/) {
    if (!handle) return -1;
    *handle = nullptr;
    if (!location) {
        LogError("[vOpenConfigParamSource][  MUST ensure 'SubLocation value' is not NULL !]\n");
        return -1;
    }
    if (kind != CONFIG_SOURCE_INI) {
        LogError("[vOpenConfigParamSource][ source kind %d is not supported ]\n", kind);
        return -1;
    }
    std::unique_ptr<ConfigParamSource> src(new (std::nothrow) ConfigParamSource);
    if (!src) return -1;
    src->nKind = kind;
    src->nMode = mode;
    src->location = location;
    // Until release() below, src still owns the object, so a failed read frees it on return.
    int rc = src->ini.ReadINIT(location);
    if (rc != 0) return rc;
    *handle = src.release();
    return 0;
}

// Text requests go straight to GetINITItem and share its size rules; integers pass through a local
// text buffer first. A missing or empty item gives -1 for both, so the caller has to supply its
// own default.
int vGetConfigParam(ConfigParamSource *handle, const char *key, int32_t paramType, void *value, int32_t *size,
                    const char *section, int32_t /*reserved*/) {
    if (!handle) return -1;
    if (!key) {
        LogError("[vGetConfigParam][  MUST ensure 'KeyName value' is not NULL !]\n");
        return -1;
    }
    if (!section) {
        LogError("[vGetConfigParam][ get INI file param MUST ensure 'section value' is not NULL !]\n");
        return -1;
    }
    if (paramType != CONFIG_PARAM_INT && paramType != CONFIG_PARAM_TEXT) {
        LogError("[vGetConfigParam][  'ParamType value' is not supported (ParamType=%d)!]\n", paramType);
        return -1;
    }
    if (!value || !size) return -1;
    if (paramType == CONFIG_PARAM_INT) {
        // *size must be set even for integers: it shows that the four bytes copied below fit.
        if (*size < static_cast<int32_t>(sizeof(int32_t))) return -1;
        char text[kIntTextMax + 1];
        int len = sizeof text;
        // The buffer holds 19 characters and the NUL; longer text is refused by GetINITItem
        // instead of being cut to a different number.
        if (handle->ini.GetINITItem(section, key, text, &len) != 0) {
            LogInfo("[vGetConfigParam][INI file function 'GetINITItem()'   error ! ]\n");
            return -1;
        }
        // Leading-digits rule: conversion stops at the first non-digit and
        // text that is not a number gives 0; the 32-bit result keeps the
        // low bits.
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(strtoll(text, nullptr, 10)));
        // For example, "12abc" stores 12 and "4294967298" stores 2. Copying bytes puts no
        // alignment demand on value.
        memcpy(value, &n, sizeof n);
        *size = sizeof n;
        return 0;
    }
    return handle->ini.GetINITItem(section, key, static_cast<char *>(value), size) == 0 ? 0 : -1;
}

// Replaces an item that already exists; a missing group or key gives -1 and nothing is added. The
// mode is not looked at here, so a change to a source opened for reading lasts only until it is
// closed.
int vSetConfigParam(ConfigParamSource *handle, const char *section, const char *key, int32_t paramType,
                    const void *value, int32_t size) {
    if (!handle) return -1;
    if (!key) {
        LogError("[vSetConfigParam][  MUST ensure 'KeyName value' is not NULL !]\n");
        return -1;
    }
    if (!section) {
        LogError("[vSetConfigParam][ set INI file param MUST ensure 'section value' is not NULL !]\n");
        return -1;
    }
    if (paramType != CONFIG_PARAM_INT && paramType != CONFIG_PARAM_TEXT) {
        LogError("[vSetConfigParam][  'ParamType value' is not supported (ParamType=%d)!]\n", paramType);
        return -1;
    }
    if (!value) return -1;
    if (paramType == CONFIG_PARAM_INT) {
        if (size < static_cast<int32_t>(sizeof(int32_t))) return -1;
        int32_t n;
        memcpy(&n, value, sizeof n);
        char text[16];
        // The longest result, "-2147483648", has 11 characters and fits with its NUL. len leaves
        // the NUL out, as SetINITItem expects a count of value bytes.
        int len = snprintf(text, sizeof text, "%d", n);
        return handle->ini.SetINITItem(section, key, text, len) == 0 ? 0 : -1;
    }
    // For text, size is an upper limit: the value ends at an earlier NUL if there is one.
    return handle->ini.SetINITItem(section, key, static_cast<const char *>(value), size) == 0 ? 0 : -1;
}

int vCloseConfigParamSource(ConfigParamSource *handle) {
    if (!handle) return -1;
    // Taking ownership first frees the source on both paths, even when the write-back fails, so
    // the handle must not be used or closed again.
    std::unique_ptr<ConfigParamSource> src(handle);
    // The file is rewritten even if no value was set.
    if (src->nMode == CONFIG_MODE_WRITE) return src->ini.WriteINIT(src->location.c_str());
    return 0;
}

}  // namespace vela
