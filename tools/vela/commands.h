// The vela commands; each returns the process exit status (0 only on
// success, 1 on a failure, 2 on a usage error).
#pragma once

namespace vela_tool {

int VoicesCommand(int argc, char **argv);
int LanguagesCommand(int argc, char **argv);
int DomainsCommand(int argc, char **argv);
int FindCommand(int argc, char **argv);
int SpeakCommand(int argc, char **argv);

}  // namespace vela_tool
