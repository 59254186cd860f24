// Names and texts of the error codes come from the one table in vela.h.
#include "error_text.h"

#include <vela/vela.h>

#include <cstdio>

namespace vela_tool {
namespace {

struct ErrorName {
    int32_t code;
    const char *name;
    const char *text;
};
constexpr ErrorName kErrorNames[] = {
#define VELA_X_NAME(code, name, text) {code, #name, text},
    VELA_ERROR_TABLE(VELA_X_NAME)
#undef VELA_X_NAME
};

}  // namespace

std::string ErrorText(int32_t code) {
    for (const ErrorName &e : kErrorNames)
        if (e.code == code) return std::string(e.name) + " (" + std::to_string(code) + "): " + e.text;
    return "error (" + std::to_string(code) + ")";
}

void ReportError(const std::string &what, int32_t code) { Report(what + ": " + ErrorText(code)); }

void Report(const std::string &message) { fprintf(stderr, "vela: %s\n", message.c_str()); }

}  // namespace vela_tool
