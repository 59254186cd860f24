// Columns of UTF-8 text on a terminal: Chinese, Japanese and Korean
// characters take two, combining marks none.
#pragma once

#include <cstddef>
#include <string>

namespace vela_tool {

size_t DisplayWidth(const std::string &utf8);
// The text padded with spaces to `width` columns (a longer text is kept).
std::string PadToWidth(const std::string &utf8, size_t width);
// A fixed-size record field up to its first zero byte.
std::string FieldText(const char *field, size_t size);

}  // namespace vela_tool
