// The vela(1) manual page in roff, written from the commands' option tables
// and the format table, so that it says what --help says. The build writes
// it with "vela --man" and installs it to share/man/man1.
#pragma once

namespace vela_tool {

void PrintManPage();

}  // namespace vela_tool
