// Error codes as the vela tool prints them: "ERR_NOVOICE (24): no such voice, ...".
#pragma once

#include <cstdint>
#include <string>

namespace vela_tool {

std::string ErrorText(int32_t code);
// Prints "vela: <what>: <error text>" on standard error.
void ReportError(const std::string &what, int32_t code);
// Prints "vela: <message>" on standard error.
void Report(const std::string &message);

}  // namespace vela_tool
