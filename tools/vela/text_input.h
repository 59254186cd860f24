// Where vela speak takes its text from: the arguments, a file (-i FILE), or
// standard input (-i -, a lone "-", or no text at all while standard input
// is not a terminal). Files and standard input are read with the size limit
// applied as they are read; every read error is reported.
#pragma once

#include <string>

#include "options.h"

namespace vela_tool {

// Texts longer than this are refused.
constexpr size_t kMaxText = 64u << 20;

// Records which of the descriptors 0, 1 and 2 the process was started
// without and opens /dev/null in their place, so that no file the library
// opens later takes one of them. Run first thing in main.
void GuardStandardDescriptors();
// Whether descriptor fd (0, 1 or 2) was open when the process started.
bool StartedWithDescriptor(int fd);

// The text the options name; false after a message.
bool ReadText(const ParsedArgs &args, std::string *text);

}  // namespace vela_tool
