// The vela commands; each returns the process exit status (0 only on
// success, 1 on a failure, 2 on a usage error).
#pragma once

#include "options.h"

namespace vela_tool {

// The option tables: the parser, --help and the manual page read them.
extern const CommandSpec kSpeakCommand;
extern const CommandSpec kVoicesCommand;
extern const CommandSpec kLanguagesCommand;
extern const CommandSpec kDomainsCommand;
extern const CommandSpec kFindCommand;

int VoicesCommand(int argc, char **argv);
int LanguagesCommand(int argc, char **argv);
int DomainsCommand(int argc, char **argv);
int FindCommand(int argc, char **argv);
int SpeakCommand(int argc, char **argv);

}  // namespace vela_tool
